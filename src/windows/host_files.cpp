// The host's file system on Windows. Drive letters and paths are the
// system's own: a drive exists when Windows has it, "\" separates, and the
// file system itself matches names regardless of case. Paths are UTF-8
// here and UTF-16 at the API.
//
// Hidden and system files are not plain files to the system: no wildcard
// matches them and no erase deletes them (kind() calls them "other"). The
// device names (CON, PRN, LPT1 and the like, with any extension, in any
// folder) stand for devices, never for files; they are refused before any
// open, so that a name can never open a serial port or the printer.
//
// The shown file's delete opens the file with no sharing at all: while
// another program has it open, the open is refused by the sharing rules,
// and once it is granted nobody else can open, change or rename the file
// until the handle is closed. The record is compared on that handle and the
// delete is made through it, so nothing can come between the check and the
// delete.
#include "console/host_files.h"

#include <windows.h>

#include <array>
#include <cwctype>

#include "console/failure.h"
#include "windows/api_path.h"
#include "windows/host_errors.h"
#include "windows/owned_handle.h"
#include "windows/wide_text.h"

namespace console::host {

namespace {

using platform::api_path;
using platform::FileOperation;
using platform::host_failure;
using platform::last_host_failure;
using platform::OwnedHandle;
using platform::to_utf8;

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// FILETIME counts 100 ns since 1601.
constexpr std::uint64_t ticks_per_second = 10'000'000;

std::wstring wide_path(const std::string& path) {
  return api_path(path.empty() ? std::string(".") : path);
}

std::wstring working_directory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring out(size, L'\0');
  const DWORD got = GetCurrentDirectoryW(size, out.data());
  out.resize(got < size ? got : 0);
  return out;
}

bool has_letter(std::wstring_view path) {
  return path.size() >= 2 && path[1] == L':' && std::iswalpha(path[0]);
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The errors that mean "nothing there by that name".
bool is_absent(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME || error == ERROR_DIRECTORY;
}

// Whether the last part of the path is one of Windows' device names.
bool is_device_name(std::string_view path) {
  const auto slash = path.find_last_of("\\/:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string base;
  for (const char c : name) base += upper(c);
  static constexpr std::array<std::string_view, 6> plain = {"CON", "PRN",    "AUX",
                                                            "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : plain)
    if (base == device) return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// The file's record; `file` is a handle to it that may read its attributes.
// SetFileTime puts the last write time back, but is itself a change: the
// change time moves with it.
ShownFile record_of(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info) {
  const std::uint64_t written =
      static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
  FILE_BASIC_INFO basic{};
  // A file system that keeps no change time says 0 each time.
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
    basic.ChangeTime.QuadPart = 0;
  const auto changed = static_cast<std::uint64_t>(basic.ChangeTime.QuadPart);
  return {identity_of(info),
          static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow,
          static_cast<std::int64_t>(written / ticks_per_second),
          static_cast<std::int64_t>(written % ticks_per_second * 100),
          static_cast<std::int64_t>(changed / ticks_per_second),
          static_cast<std::int64_t>(changed % ticks_per_second * 100)};
}

HANDLE as_handle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// Opens what the path names to look at it only: with no access to its
// data, such an open meets no other program's sharing.
OwnedHandle open_to_look(const std::string& path, DWORD flags = 0) {
  return OwnedHandle(CreateFileW(wide_path(path).c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

}  // namespace

// A working directory on a share (\\server\share) has no letter: its names
// go as C:'s would, and C:'s root is the share's.
char current_drive() {
  const std::wstring cwd = working_directory();
  return has_letter(cwd) ? upper(static_cast<char>(cwd[0])) : 'C';
}

bool has_drive(char drive) {
  const char letter = upper(drive);
  if (letter < 'A' || letter > 'Z') return false;
  return letter == current_drive() || (GetLogicalDrives() & (1u << (letter - 'A'))) != 0;
}

std::optional<std::string> drive_root(char drive) {
  if (!has_drive(drive)) return std::nullopt;
  const char letter = upper(drive);
  std::wstring root{static_cast<wchar_t>(letter), L':', L'\\'};
  if (const std::wstring cwd = working_directory(); letter == current_drive() && !has_letter(cwd)) {
    std::wstring volume(cwd.size() + 2, L'\0');
    if (!GetVolumePathNameW(cwd.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
      return std::nullopt;
    root = volume.c_str();
  }
  const DWORD attributes = GetFileAttributesW(root.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A drive with no disk in it is there, but not ready.
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_READY || error == ERROR_NO_MEDIA_IN_DRIVE)
      throw Failure(code::disk_not_ready);
    return std::nullopt;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
  return to_utf8(root);
}

std::optional<std::vector<std::string>> current_directory() {
  const std::optional<std::string> root = drive_root(current_drive());
  const std::string here = to_utf8(working_directory());
  if (!root || here.empty()) return std::nullopt;
  // The root (C:\ or a share's \\server\share\ here) without its last
  // separator, then the working directory's folders below it; the system
  // gives both, in whatever case, so the case does not count.
  std::string_view start = *root;
  while (!start.empty() && (start.back() == '\\' || start.back() == '/')) start.remove_suffix(1);
  std::string_view rest = here;
  if (rest.size() < start.size()) return std::nullopt;
  for (std::size_t i = 0; i < start.size(); ++i)
    if (upper(rest[i]) != upper(start[i])) return std::nullopt;
  rest.remove_prefix(start.size());
  if (!rest.empty() && rest.front() != '\\' && rest.front() != '/') return std::nullopt;
  std::vector<std::string> out;
  while (!rest.empty()) {
    const std::size_t separator = rest.find_first_of("\\/");
    if (separator > 0) out.emplace_back(rest.substr(0, separator));
    rest.remove_prefix(separator == std::string_view::npos ? rest.size() : separator + 1);
  }
  return out;
}

std::string join(std::string_view folder, std::string_view entry) {
  if (folder.empty()) return std::string(entry);
  std::string out(folder);
  if (out.back() != '\\' && out.back() != '/') out += '\\';
  out += entry;
  return out;
}

Kind kind(const std::string& path, bool follow_links) {
  if (is_device_name(path)) return Kind::other;
  const OwnedHandle handle = open_to_look(path, follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  if (!handle) {
    const DWORD error = GetLastError();
    if (is_absent(error)) return Kind::missing;
    throw host_failure(error, FileOperation::search);
  }
  if (GetFileType(handle.get()) != FILE_TYPE_DISK) return Kind::other;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info))
    throw last_host_failure(FileOperation::search);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::directory;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return Kind::other;
  return Kind::file;
}

std::vector<std::string> list(const std::string& folder) {
  const std::wstring pattern = api_path(join(folder.empty() ? "." : folder, "*"));
  WIN32_FIND_DATAW entry{};
  const HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  std::vector<std::string> names;
  if (search == INVALID_HANDLE_VALUE) {
    // A root with nothing in it has no entry at all, not even ".".
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
    throw last_host_failure(FileOperation::search);
  }
  DWORD error = ERROR_NO_MORE_FILES;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(to_utf8(name));
    if (!FindNextFileW(search, &entry)) {
      error = GetLastError();
      break;
    }
  } while (true);
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) throw host_failure(error, FileOperation::search);
  return names;
}

Opened open_for_reading(const std::string& path) {
  // A device is not a text file.
  if (is_device_name(path)) throw Failure(code::path_file_access_error);
  // Shared every way, so that the board's nodes go on writing their logs.
  // A directory cannot be opened so: access refused.
  OwnedHandle file(CreateFileW(wide_path(path).c_str(), GENERIC_READ, share_all, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) throw last_host_failure(FileOperation::open);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    throw Failure(code::path_file_access_error);
  const FileIdentity identity = identity_of(info);
  return {reinterpret_cast<Handle>(file.release()), identity};
}

std::size_t read(Handle handle, unsigned char* buffer, std::size_t size) {
  DWORD got = 0;
  const DWORD want = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
  if (!ReadFile(as_handle(handle), buffer, want, &got, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    throw host_failure(error, FileOperation::read);
  }
  return got;
}

void close(Handle handle) noexcept { CloseHandle(as_handle(handle)); }

std::optional<ShownFile> shown(Handle handle, std::optional<std::uint64_t> size_read) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(as_handle(handle), &info)) return std::nullopt;
  ShownFile record = record_of(as_handle(handle), info);
  if (size_read) record.size = *size_read;
  return record;
}

FileIdentity identity(const std::string& path) {
  const OwnedHandle handle = open_to_look(path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!handle || !GetFileInformationByHandle(handle.get(), &info))
    throw last_host_failure(FileOperation::erase);
  return identity_of(info);
}

bool read_only(const std::string& path) {
  const std::wstring wide = wide_path(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) throw last_host_failure(FileOperation::erase);
  if (attributes & FILE_ATTRIBUTE_READONLY) return true;
  // The file's or its folder's permissions may forbid the delete. Asked
  // for with every kind of sharing: another program holding the file is
  // no permission of this user's.
  const OwnedHandle probe(
      CreateFileW(wide.c_str(), DELETE, share_all, nullptr, OPEN_EXISTING, 0, nullptr));
  return !probe && GetLastError() == ERROR_ACCESS_DENIED;
}

void remove(const std::string& path) {
  if (!DeleteFileW(wide_path(path).c_str())) throw last_host_failure(FileOperation::erase);
}

void remove_shown(const std::string& path, const ShownFile& shown) {
  // No sharing: a file another program has open is refused here
  // ("Permission denied"), and nobody else can open it from now on.
  const OwnedHandle file(CreateFileW(wide_path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) throw last_host_failure(FileOperation::erase);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) throw last_host_failure(FileOperation::erase);
  // Another file under the name: the file shown is not found there (53).
  // Changed since it was shown: the conflict a writer would have met (70).
  const ShownFile now = record_of(file.get(), info);
  if (now.file != shown.file) throw Failure(code::file_not_found);
  if (now != shown) throw Failure(code::permission_denied);
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                  sizeof disposition))
    throw last_host_failure(FileOperation::erase);
  // The file goes as the handle closes.
}

}  // namespace console::host
