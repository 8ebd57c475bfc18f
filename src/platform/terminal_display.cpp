#include "platform/terminal_display.h"

#include "platform/io.h"
#include "platform/signals.h"

namespace platform {
namespace {
// A terminal that has not answered the cursor query by then never will.
constexpr console::Nanos cursor_reply_limit = std::chrono::milliseconds(500);
}  // namespace

TerminalDisplay::TerminalDisplay(int fd, const TerminalProfile& profile, TtyMode& tty,
                                 TerminalKeyboard* keyboard)
    : fd_(fd), tty_(tty), keyboard_(keyboard), renderer_(profile) {
  tty_.raw();
  int rows = 25, columns = 80;
  tty_.size(rows, columns);
  renderer_.set_size(rows, columns);
  send(renderer_.start());
}

TerminalDisplay::~TerminalDisplay() {
  std::string out;
  if (!released_) {
    console::Damage none;
    out = renderer_.render(last_, none);
  }
  out += renderer_.finish(last_);
  write_all(fd_, out);  // nothing more can be done if the terminal has gone
  tty_.cooked();
}

void TerminalDisplay::present(const console::Screen& screen, console::Damage& damage) {
  last_ = screen;
  send(renderer_.render(screen, damage));
}

void TerminalDisplay::bell() { send(renderer_.bell()); }

void TerminalDisplay::release(const console::Screen& screen) {
  last_ = screen;
  send(renderer_.release(screen));
  // Keys typed during the run are still the program's: unechoed and raw.
  tty_.lend();
  released_ = true;
}

std::optional<console::Position> TerminalDisplay::reclaim(std::deque<console::Key>& typed) {
  tty_.raw();
  released_ = false;
  std::optional<console::Position> where;
  if (keyboard_ && !renderer_.cursor_query().empty()) {
    send(renderer_.cursor_query());
    where = keyboard_->read_cursor_report(typed, cursor_reply_limit);
  }
  int rows = 25, columns = 80;
  tty_.size(rows, columns);
  renderer_.set_size(rows, columns);
  send(renderer_.start());
  return where;
}

void TerminalDisplay::suspend() {
  if (!released_) write_all(fd_, renderer_.finish(last_));
  tty_.cooked();
}

void TerminalDisplay::resume() {
  if (released_) {
    tty_.lend();
    return;
  }
  tty_.raw();
  repaint();
}

void TerminalDisplay::repaint() {
  int rows = 25, columns = 80;
  tty_.size(rows, columns);
  renderer_.set_size(rows, columns);
  if (released_) return;
  std::string out = renderer_.start();
  console::Damage none;
  out += renderer_.render(last_, none);
  send(out);
}

void TerminalDisplay::send(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!write_all(fd_, bytes)) throw Terminated{};
}

}  // namespace platform
