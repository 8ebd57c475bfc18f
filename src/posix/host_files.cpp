// The host's file system on Linux. Drives are the folders the drive map
// gives them; names are found as the host has them, case and all.
//
// The shown file's delete: "nobody else has it open" is a write lease: the
// kernel grants F_WRLCK only while the taker's is the one descriptor open on
// the file, and once granted, any other open must first break it, which the
// holder sees. File systems without leases (some network and overlay ones)
// get the unchanged check alone.
#include "console/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "console/drive_map.h"
#include "console/failure.h"
#include "posix/host_errors.h"

namespace console::host {

namespace {

using platform::FileOperation;
using platform::host_failure;

FileIdentity identity_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

ShownFile record_of(const struct stat& info) {
  return {identity_of(info),
          static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::int64_t>(info.st_mtim.tv_nsec),
          static_cast<std::int64_t>(info.st_ctim.tv_sec),
          static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
}

// A lease break is signalled to the holder, with SIGIO unless F_SETSIG
// says otherwise, and SIGIO's default action ends the process. It is
// ignored (not blocked: a blocked one would still be delivered afterwards)
// for as long as the lease may exist, so a node that opens the log in that
// moment cannot end the program; the break is read with F_GETLEASE instead.
class LeaseSignalIgnored {
 public:
  LeaseSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGIO, &ignore, &previous_);
  }
  ~LeaseSignalIgnored() { ::sigaction(SIGIO, &previous_, nullptr); }
  LeaseSignalIgnored(const LeaseSignalIgnored&) = delete;
  LeaseSignalIgnored& operator=(const LeaseSignalIgnored&) = delete;

 private:
  struct sigaction previous_ {};
};

// Closing the descriptor also ends its lease.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }
  int release() {
    const int kept = descriptor_;
    descriptor_ = -1;
    return kept;
  }

 private:
  int descriptor_;
};

// True with the write lease held; false where none can be had here: the file
// system has no leases (EINVAL, ENOSYS, EOPNOTSUPP), or this user neither owns
// the file nor has CAP_LEASE (EACCES, EPERM); the unchanged check alone then
// decides. Another descriptor open on the file: refused.
bool take_write_lease(int descriptor, const std::string& host_path) {
  if (::fcntl(descriptor, F_SETLEASE, F_WRLCK) == 0) return true;
  switch (errno) {
    case EAGAIN: throw Failure(code::permission_denied);
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case EACCES:
    case EPERM: return false;
    default: throw host_failure(errno, FileOperation::erase, host_path);
  }
}

// Opens the file read-only and non-blocking, so that a FIFO put under the
// name, or another holder's lease, cannot hang the open.
int open_to_look(const std::string& path, FileOperation operation) {
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) throw host_failure(errno, operation, path);
  return descriptor;
}

}  // namespace

char current_drive() { return console::current_drive; }

bool has_drive(char drive) { return drive_map().root(drive) != nullptr; }

std::optional<std::string> drive_root(char drive) {
  const std::string* root = drive_map().root(drive);
  struct stat info {};
  if (root == nullptr || ::stat(root->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return *root;
}

std::optional<std::vector<std::string>> current_directory() {
  // Both as the kernel has them, links resolved: getcwd gives the
  // directory's own path, whatever way the shell went into it.
  const std::string* root = drive_map().root(console::current_drive);
  if (root == nullptr) return std::nullopt;
  char* here = ::getcwd(nullptr, 0);
  char* folder = ::realpath(root->c_str(), nullptr);
  std::optional<std::vector<std::string>> out;
  if (here != nullptr && folder != nullptr) {
    std::string_view rest = here;
    const std::string_view start = folder;
    // Below "/" every path lies; below another folder, its own path and
    // what is under it.
    if (start == "/" || rest == start || (rest.starts_with(start) && rest[start.size()] == '/')) {
      rest.remove_prefix(start == "/" ? 0 : start.size());
      out.emplace();
      while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        if (slash > 0) out->emplace_back(rest.substr(0, slash));
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
      }
    }
  }
  std::free(here);
  std::free(folder);
  return out;
}

std::string join(std::string_view folder, std::string_view entry) {
  if (folder.empty()) return std::string(entry);
  std::string out(folder);
  if (out.back() != '/') out += '/';
  out += entry;
  return out;
}

Kind kind(const std::string& path, bool follow_links) {
  struct stat info {};
  if ((follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Kind::missing;
    throw host_failure(errno, FileOperation::search, path);
  }
  if (S_ISREG(info.st_mode)) return Kind::file;
  return S_ISDIR(info.st_mode) ? Kind::directory : Kind::other;
}

std::vector<std::string> list(const std::string& folder) {
  const std::string path = folder.empty() ? std::string(".") : folder;
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) throw host_failure(errno, FileOperation::search, path);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error_number = errno;
  ::closedir(directory);
  if (error_number != 0) throw host_failure(error_number, FileOperation::search, path);
  return names;
}

Opened open_for_reading(const std::string& path) {
  const int descriptor = open_to_look(path, FileOperation::open);
  Descriptor file(descriptor);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) throw host_failure(errno, FileOperation::open, path);
  // A directory, a device or a FIFO is not a text file: access refused.
  if (!S_ISREG(info.st_mode)) throw Failure(code::path_file_access_error);
  // Only the reads of a regular file follow; they never block anyway.
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return {file.release(), identity_of(info)};
}

std::size_t read(Handle handle, unsigned char* buffer, std::size_t size) {
  ssize_t got;
  do {
    got = ::read(static_cast<int>(handle), buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw host_failure(errno, FileOperation::read, {});
  return static_cast<std::size_t>(got);
}

void close(Handle handle) noexcept { ::close(static_cast<int>(handle)); }

std::optional<ShownFile> shown(Handle handle, std::optional<std::uint64_t> size_read) {
  struct stat info {};
  if (::fstat(static_cast<int>(handle), &info) != 0) return std::nullopt;
  ShownFile record = record_of(info);
  if (size_read) record.size = *size_read;
  return record;
}

FileIdentity identity(const std::string& path) {
  // Symbolic links are followed, as a DOS program sees the file a link
  // stands for. A file that has gone: "File not found".
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw host_failure(errno, FileOperation::erase, path);
  return identity_of(info);
}

bool read_only(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw host_failure(errno, FileOperation::erase, path);
  // No write bit at all, which holds for root too (root may write
  // anything), or a file this user may not write.
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return false;
  if (errno == EACCES) return true;
  throw host_failure(errno, FileOperation::erase, path);
}

void remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) throw host_failure(errno, FileOperation::erase, path);
}

void remove_shown(const std::string& host_path, const ShownFile& shown) {
  const LeaseSignalIgnored quiet;
  const Descriptor file(open_to_look(host_path, FileOperation::erase));
  const bool leased = take_write_lease(file.get(), host_path);

  // Held open or changed: the sharing conflict a writer would have met (70).
  // Another file under the name: the file shown is not found there (53).
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) throw host_failure(errno, FileOperation::erase, host_path);
  const ShownFile now = record_of(info);
  if (now.file != shown.file) throw Failure(code::file_not_found);
  if (now != shown) throw Failure(code::permission_denied);
  struct stat named {};
  if (::stat(host_path.c_str(), &named) != 0) throw host_failure(errno, FileOperation::erase, host_path);
  if (record_of(named).file != shown.file) throw Failure(code::file_not_found);
  // A node that began to open the file since the lease was granted waits for
  // it, and would get the deleted file once it ends. Not covered: what comes
  // in the microseconds between these looks and the unlink (an open that
  // begins then, another file renamed in under the name).
  if (leased && ::fcntl(file.get(), F_GETLEASE) != F_WRLCK) throw Failure(code::permission_denied);

  if (::unlink(host_path.c_str()) != 0) throw host_failure(errno, FileOperation::erase, host_path);
}

}  // namespace console::host
