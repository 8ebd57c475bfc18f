#include "support/posix/pty_printer.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace support {

PtyPrinter::PtyPrinter() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo-terminal");
  slave_path_ = ptsname(master_);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPrinter::~PtyPrinter() {
  if (master_ >= 0) close(master_);
}

std::string PtyPrinter::take() {
  std::string out;
  char buffer[4096];
  // Bytes may still be on their way through the line discipline.
  auto quiet_since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - quiet_since < std::chrono::milliseconds(50)) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      quiet_since = std::chrono::steady_clock::now();
    } else {
      usleep(2000);
    }
  }
  return out;
}

void PtyPrinter::make_exclusive() {
  const int fd = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || ioctl(fd, TIOCEXCL) != 0) throw std::runtime_error("cannot make the pseudo-terminal exclusive");
  ::close(fd);  // the flag stays with the device
  if (geteuid() == 0 && prctl(PR_CAPBSET_DROP, CAP_SYS_ADMIN, 0, 0, 0) != 0)
    throw std::runtime_error("cannot drop CAP_SYS_ADMIN");
}

void PtyPrinter::make_raw() {
  termios raw{};
  tcgetattr(master_, &raw);
  cfmakeraw(&raw);
  if (tcsetattr(master_, TCSANOW, &raw) != 0) throw std::runtime_error("cannot make the pseudo-terminal raw");
}

void PtyPrinter::fill() {
  const int fd = ::open(slave_path_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open the pseudo-terminal");
  termios raw{};
  tcgetattr(fd, &raw);
  cfmakeraw(&raw);
  tcsetattr(fd, TCSANOW, &raw);
  // The line discipline moves bytes on to the master side by itself, so
  // the buffer is full only once it stays full for a while.
  const std::string block(4096, 'f');
  for (bool took = true; took;) {
    took = false;
    while (::write(fd, block.data(), block.size()) > 0) took = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::close(fd);
}

}  // namespace support
