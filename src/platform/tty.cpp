/*
 * Switches a terminal between raw mode and the settings found at construction, and asks its size.
 * raw() starts from saved_ each time, so repeated calls give the same result. If the settings
 * could not be read, both switches do nothing.
 */
#include "platform/tty.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

TtyMode::TtyMode(int fd) : fd_(fd) { have_saved_ = tcgetattr(fd_, &saved_) == 0; }

TtyMode::~TtyMode() { cooked(); }

void TtyMode::raw() {
  if (!have_saved_) return;
  termios t = saved_;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &t);  // keys typed meanwhile stay readable
}

void TtyMode::cooked() {
  // Waits until output already written has gone out, so it is not processed under the restored
  // settings.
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
