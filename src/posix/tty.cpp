#include "posix/tty.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

TtyMode::TtyMode(int fd) : fd_(fd) { have_saved_ = tcgetattr(fd_, &saved_) == 0; }

TtyMode::~TtyMode() { cooked(); }

namespace {

// The saved settings with keys raw: no line editing, echo, translation or
// flow control, every byte as it comes.
termios raw_input(const termios& saved) {
  termios t = saved;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

void TtyMode::raw() {
  if (!have_saved_) return;
  termios t = raw_input(saved_);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(fd_, TCSANOW, &t);  // keys typed meanwhile stay readable
}

void TtyMode::lend() {
  if (!have_saved_) return;
  termios t = raw_input(saved_);
  t.c_lflag |= ISIG | NOFLSH;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;  // Ctrl-\ and Ctrl-Z are keys, as at the menu
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  tcsetattr(fd_, TCSANOW, &t);
}

void TtyMode::cooked() {
  if (have_saved_) tcsetattr(fd_, TCSADRAIN, &saved_);
}

void TtyMode::size(int& rows, int& columns) const {
  winsize w{};
  if (ioctl(fd_, TIOCGWINSZ, &w) == 0 && w.ws_row > 0 && w.ws_col > 0) {
    rows = w.ws_row;
    columns = w.ws_col;
  } else {
    rows = 25;
    columns = 80;
  }
}

}  // namespace platform
