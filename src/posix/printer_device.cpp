// The Linux printer device. Writes never block: a printer that is off can
// hold a blocking write for ever, so each write waits with poll(2) for at
// most the timeout. Parallel and USB printer drivers tell their state
// through LPGETSTATUS; that state decides between the printer failures
// whenever it has something to say.
#include "posix/printer_device.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "console/failure.h"
#include "posix/signals.h"
#include "posix/spooler_printer.h"

namespace platform {

namespace {

using console::Failure;
namespace code = console::code;

// Only the lp and usblp drivers are asked for their status: on another
// driver the same ioctl number could mean something else.
constexpr unsigned lp_major = 6;
constexpr unsigned usb_major = 180;
constexpr unsigned usblp_minors = 16;
// How often a job looks again whether another job's lock on the file has gone.
constexpr std::chrono::milliseconds lock_retry{20};

bool answers_lp_status(const struct stat& st) {
  unsigned major_number = major(st.st_rdev);
  return major_number == lp_major || (major_number == usb_major && minor(st.st_rdev) < usblp_minors);
}

// A device, or a file that the bytes are added to.
bool is_printer(const struct stat& st) { return S_ISCHR(st.st_mode) || S_ISREG(st.st_mode); }

bool is_refusal(int error) {
  // The device or the call was refused outright; nothing went wrong on the
  // printer itself.
  switch (error) {
    case EBADF: case EINVAL: case EPERM: case EACCES: case EROFS:
    case ENXIO: case ENODEV: case EFAULT:
      return true;
    default:
      return false;
  }
}

}  // namespace

LinuxPrinter::LinuxPrinter(std::string path, std::chrono::milliseconds timeout)
    : path_(std::move(path)), timeout_(timeout) {}

LinuxPrinter::~LinuxPrinter() { close(); }

void LinuxPrinter::close() {
  if (fd_ < 0) return;
  // TCSANOW: waiting for the output to drain could hang on a printer that is off.
  if (restore_tty_) tcsetattr(fd_, TCSANOW, &saved_tty_);
  ::close(fd_);
  fd_ = -1;
  has_status_ = false;
  restore_tty_ = false;
  locks_jobs_ = job_locked_ = false;
}

void LinuxPrinter::open() {
  close();
  // Look before opening: opening a FIFO for writing has effects of its
  // own, and it is no printer. A file that exists is one, written at its
  // end; a missing one is never made.
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0 || !is_printer(st)) throw Failure(code::device_unavailable);

  int fd;
  do {
    fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw Failure(code::device_unavailable);
  fd_ = fd;

  // The name may have been replaced between the look and the open.
  if (fstat(fd_, &st) != 0 || !is_printer(st)) {
    close();
    throw Failure(code::device_unavailable);
  }
  has_status_ = S_ISCHR(st.st_mode) && answers_lp_status(st);
  locks_jobs_ = S_ISREG(st.st_mode);

  // A serial printer: bytes must pass as they are, with no CR added or
  // translated.
  if (isatty(fd_) && tcgetattr(fd_, &saved_tty_) == 0) {
    termios raw = saved_tty_;
    cfmakeraw(&raw);
    if (tcsetattr(fd_, TCSANOW, &raw) == 0) restore_tty_ = true;
  }

  if (int status = status_failure(); status != 0) {
    close();
    throw Failure(status);
  }
}

void LinuxPrinter::use_inherited(int fd) {
  close();
  struct stat st {};
  const int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
  if (flags < 0 || fstat(fd, &st) != 0 || !(is_printer(st) || S_ISFIFO(st.st_mode)) ||
      (flags & O_ACCMODE) == O_RDONLY)
    throw Failure(code::device_unavailable);
  // Written without blocking, as a device opened here is, and a file at
  // its end. The job's lock is the lender's.
  fcntl(fd, F_SETFL, flags | O_NONBLOCK | (S_ISREG(st.st_mode) ? O_APPEND : 0));
  fd_ = fd;
  has_status_ = S_ISCHR(st.st_mode) && answers_lp_status(st);
  if (int status = status_failure(); status != 0) {
    close();
    throw Failure(status);
  }
}

int LinuxPrinter::lend() {
  if (fd_ < 0) return -1;
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  return fd_;
}

void LinuxPrinter::take_back() {
  if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

int LinuxPrinter::status_failure() const {
  if (!has_status_) return 0;
  int status = 0;
  if (ioctl(fd_, LPGETSTATUS, &status) != 0) return 0;
  if (status & LP_POUTPA) return code::out_of_paper;
  if (!(status & LP_PSELECD)) return code::device_timeout;  // offline
  if (!(status & LP_PERRORP)) return code::device_fault;     // the error line is active low
  return 0;
}

void LinuxPrinter::write_byte(std::uint8_t byte) {
  char c = static_cast<char>(byte);
  send(&c, 1);
}

void LinuxPrinter::write_bytes(std::string_view bytes) { send(bytes.data(), bytes.size()); }

void LinuxPrinter::send(const char* data, std::size_t size) {
  if (fd_ < 0) throw Failure(code::device_unavailable);
  if (locks_jobs_ && !job_locked_) lock_job();
  const auto fail_not_ready = [this] {
    const int status = status_failure();
    throw Failure(status != 0 ? status : code::device_timeout);
  };
  using Clock = std::chrono::steady_clock;
  // The wait starts afresh whenever the device takes something.
  auto deadline = Clock::now() + timeout_;
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      deadline = Clock::now() + timeout_;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) fail_after_error(errno);

    // The device cannot take the bytes now: wait until it can.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) fail_not_ready();
    // A signal wakes the wait too: a request to end cannot wait for the printer.
    pollfd p[2] = {{fd_, POLLOUT, 0}, {signals::wake_fd(), POLLIN, 0}};
    int ready = poll(p, signals::wake_fd() >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) fail_after_error(errno);
    if (ready > 0 && (p[1].revents & POLLIN)) signals::drain();
    console::check_requests();
    if (ready > 0 && (p[0].revents & POLLNVAL)) throw Failure(code::device_unavailable);
    // The whole wait went by without the device saying it could take more:
    // it is not ready, even if a write would now take a few bytes (a
    // pseudo-terminal makes room again without saying so, which poll(2)
    // finds only as its time runs out, and each such write would start the
    // wait afresh).
    if (Clock::now() >= deadline) fail_not_ready();
    // Readiness, an error or a hang-up: the next write tells which.
  }
}

void LinuxPrinter::lock_job() {
  // Another program's job on the same file goes first, whole, as a device
  // that takes one open at a time lets one job reach the paper: this one
  // waits for it as for a printer that is busy.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout_;
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // A file system without locks: the job goes in as it comes.
    if (errno != EWOULDBLOCK) return;
    if (Clock::now() >= deadline) throw Failure(code::device_timeout);
    pollfd p{signals::wake_fd(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(lock_retry.count())) > 0) signals::drain();
    console::check_requests();
  }
  job_locked_ = true;
}

void LinuxPrinter::end_job() {
  if (!job_locked_) return;
  flock(fd_, LOCK_UN);
  job_locked_ = false;
}

void LinuxPrinter::fail_after_error(int error) const {
  if (error == ENOSPC) throw Failure(code::out_of_paper);
  // A handed pipe whose reader has gone: the job it fed has failed.
  if (error == EPIPE) throw Failure(code::device_fault);
  if (!is_refusal(error)) {
    if (int status = status_failure(); status != 0) throw Failure(status);
  }
  if (error == EIO) throw Failure(code::device_fault);
  if (error == ETIMEDOUT) throw Failure(code::device_timeout);
  if (is_refusal(error)) throw Failure(code::device_unavailable);
  throw Failure(code::device_io_error);
}

std::string printer_path_from_environment() {
  const char* path = std::getenv("ZURORA_PRINTER");
  return path != nullptr && *path != '\0' ? path : "/dev/lp0";
}

std::unique_ptr<PrinterChannel> make_printer(const std::string& setting, std::chrono::milliseconds timeout) {
  if (auto queue = queue_in_setting(setting)) return std::make_unique<SpoolerPrinter>(*queue, timeout);
  return std::make_unique<LinuxPrinter>(setting, timeout);
}

std::unique_ptr<PrinterChannel> make_printer() { return make_printer(printer_path_from_environment()); }

std::unique_ptr<PrinterChannel> open_interpreter_printer() {
  const char* handed = std::getenv(printer_fd_variable);
  if (handed == nullptr) {
    auto printer = make_printer();
    printer->open();
    return printer;
  }
  int fd = -1;
  const char* end = handed + std::strlen(handed);
  const auto [last, error] = std::from_chars(handed, end, fd);
  // Never another printer than the one the heading went to.
  if (error != std::errc{} || last != end || handed == end) throw Failure(code::device_unavailable);
  auto printer = std::make_unique<LinuxPrinter>(printer_path_from_environment());
  printer->use_inherited(fd);
  return printer;
}

}  // namespace platform
