// The shown-file record and its delete on Linux. "Nobody else has it open"
// is a write lease: the kernel grants F_WRLCK only while the taker's is the
// one descriptor open on the file, and once granted, any other open must
// first break it, which the holder sees. File systems without leases (some
// network and overlay ones) get the unchanged check alone.
#include "console/shown_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/failure.h"
#include "console/host_errors.h"

namespace console {

namespace {

ShownFile record_of(const struct stat& info) {
  return {{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
          static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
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
  ~Descriptor() { ::close(descriptor_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }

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

}  // namespace

std::optional<ShownFile> shown_file(int descriptor, std::optional<std::uint64_t> size_read) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return std::nullopt;
  ShownFile shown = record_of(info);
  if (size_read) shown.size = *size_read;
  return shown;
}

void unlink_shown(const std::string& host_path, const ShownFile& shown) {
  const LeaseSignalIgnored quiet;
  // Non-blocking: another holder's lease, or a FIFO put under the name, must
  // not hang the open.
  int opened;
  do {
    opened = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) throw host_failure(errno, FileOperation::erase, host_path);
  const Descriptor file(opened);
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

}  // namespace console
