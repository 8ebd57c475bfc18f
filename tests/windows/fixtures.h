// What the Windows side's tests share: a scratch folder that is the working
// directory while it lives, its files and their contents to compare before
// and after, a folder deeper than the file API's old 260-character limit,
// environment variables set for a scope, a program run in a console of its
// own, and the built programs' paths as Windows names them.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "windows/api_path.h"
#include "windows/environment.h"
#include "windows/owned_handle.h"
#include "windows/wide_text.h"

namespace wintest {

namespace fs = std::filesystem;

// A path of the build (a Unix path under wine) as Windows names it.
inline std::string windows_path(std::string path) {
  if (!path.empty() && path.front() == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Every path below goes to the system in the extended form where it is
// long, as the program's own do.
inline fs::path api(const fs::path& path) { return fs::path(platform::api_path(path.wstring())); }

inline std::string read_file(const fs::path& path) {
  std::ifstream in(api(path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(api(path), std::ios::binary) << bytes;
}

// Folders of 50 characters made one in another below `base` until the
// path passes `length` characters.
inline fs::path deep_folder(fs::path base, std::size_t length = 300) {
  while (base.native().size() <= length) {
    base /= std::wstring(50, static_cast<wchar_t>(L'a' + base.native().size() % 26));
    CreateDirectoryW(api(base).c_str(), nullptr);
  }
  return base;
}

// Each entry below `folder` with its attributes, a folder before what it
// holds; links are not followed.
template <typename Each>
void walk(const fs::path& folder, const Each& each) {
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileExW(api(folder / L"*").c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    const fs::path path = folder / entry.cFileName;
    const DWORD attributes = entry.dwFileAttributes;
    each(path, attributes);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      walk(path, each);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

// The folder and all below it, read-only files and long paths included.
inline void remove_tree(const fs::path& folder) {
  std::vector<std::pair<fs::path, bool>> entries;
  walk(folder, [&](const fs::path& path, DWORD attributes) {
    entries.emplace_back(path, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  });
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const fs::path path = api(it->first);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (it->second)
      RemoveDirectoryW(path.c_str());
    else
      DeleteFileW(path.c_str());
  }
  RemoveDirectoryW(api(folder).c_str());
}

class ScratchFolder {
 public:
  ScratchFolder() {
    previous_ = fs::current_path();
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    path_ = fs::path(base) / ("zurora-win-" + std::to_string(GetCurrentProcessId()) + "-" +
                              std::to_string(counter()++));
    // Wine gives process ids again from one run to the next.
    remove_tree(path_);
    fs::create_directories(path_);
    fs::current_path(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    remove_tree(path_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }
  std::string str(const std::string& name = "") const {
    return (name.empty() ? path_ : path_ / name).string();
  }
  void write(const std::string& name, const std::string& bytes) const {
    write_file(path_ / name, bytes);
  }
  std::string read(const std::string& name) const { return read_file(path_ / name); }
  bool exists(const std::string& name) const { return fs::exists(path_ / name); }
  // Every file below the folder with its contents and attributes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    walk(path_, [&](const fs::path& path, DWORD attributes) {
      const std::string name =
          path.lexically_relative(path_).string() + " [" + std::to_string(attributes) + "]";
      out[name] = attributes & FILE_ATTRIBUTE_DIRECTORY ? "<dir>" : read_file(path);
    });
    return out;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  fs::path path_, previous_;
};

// An environment variable set (or removed, for nullopt) for a scope; the
// value in UTF-8.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value)
      : name_(name), previous_(platform::environment_variable(name)) {
    set(value);
  }
  ~ScopedEnv() { set(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Both the process's block (which the program reads and a started
  // program gets) and the C library's copy.
  void set(const std::optional<std::string>& value) {
    const std::wstring name = platform::to_wide(name_),
                       wide = platform::to_wide(value.value_or(""));
    SetEnvironmentVariableW(name.c_str(), value ? wide.c_str() : nullptr);
    _wputenv_s(name.c_str(), wide.c_str());
  }
  std::string name_;
  std::optional<std::string> previous_;
};

// Runs `line` (the program's name first) in a pseudo console of its own,
// 80x25, whose output is drained and whose input gets nothing; the exit
// status, or nullopt when it could not start or did not end in time.
inline std::optional<DWORD> run_in_pseudo_console(std::wstring line) {
  HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
  if (!CreatePipe(&in_read, &in_write, nullptr, 0)) return std::nullopt;
  platform::OwnedHandle input(in_read), keys(in_write);
  if (!CreatePipe(&out_read, &out_write, nullptr, 0)) return std::nullopt;
  platform::OwnedHandle shown(out_read), output(out_write);
  HPCON pseudo = nullptr;
  if (CreatePseudoConsole(COORD{80, 25}, input.get(), output.get(), 0, &pseudo) != S_OK)
    return std::nullopt;
  // What the console sends is drained, so that it never waits on it.
  std::thread drain([&shown] {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(shown.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
    }
  });
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  std::optional<DWORD> status;
  if (InitializeProcThreadAttributeList(list, 1, 0, &size)) {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = list;
    PROCESS_INFORMATION started{};
    if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, pseudo,
                                  sizeof pseudo, nullptr, nullptr) &&
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                       nullptr, nullptr, &startup.StartupInfo, &started)) {
      const platform::OwnedHandle process(started.hProcess), thread(started.hThread);
      DWORD code = 0;
      if (WaitForSingleObject(process.get(), 20000) == WAIT_OBJECT_0 &&
          GetExitCodeProcess(process.get(), &code))
        status = code;
    }
    DeleteProcThreadAttributeList(list);
  }
  ClosePseudoConsole(pseudo);
  output.reset();
  drain.join();
  return status;
}

inline std::string cmd_path() { return windows_path(ZURORA_CMD_PATH); }
inline std::string child_path() { return windows_path(ZURORA_TEST_CHILD_PATH); }

}  // namespace wintest
