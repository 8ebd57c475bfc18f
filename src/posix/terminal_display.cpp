#include "posix/terminal_display.h"

#include <termios.h>

#include <algorithm>
#include <cerrno>

#include "posix/io.h"
#include "posix/signals.h"

namespace platform {
namespace {
// A terminal that has not answered the cursor query by then never will.
constexpr console::Nanos cursor_reply_limit = std::chrono::milliseconds(500);
}  // namespace

void TerminalDisplay::learn_cursor_style() {
  if (!keyboard_ || renderer_.cursor_style_query().empty()) return;
  try {
    renderer_.set_start_cursor_style(keyboard_->read_cursor_style());
  } catch (const Terminated&) {
    // The terminal has gone: nothing is put back on it either.
  }
}

TerminalDisplay::TerminalDisplay(int fd, const terminal::TerminalProfile& profile, TtyMode& tty,
                                 TerminalKeyboard* keyboard)
    : fd_(fd), tty_(tty), keyboard_(keyboard), renderer_(profile) {
  tty_.raw();
  int rows = 25, columns = 80;
  tty_.size(rows, columns);
  renderer_.set_size(rows, columns);
  send(renderer_.start());
  // The cursor's style before anything changes it, to put it back at the
  // end. The answer is read with the keys whenever it comes, so it is asked
  // only where the keyboard is the terminal's: it must not reach the shell.
  if (keyboard_ && !renderer_.cursor_style_query().empty()) {
    send(renderer_.cursor_style_query());
    keyboard_->expect_cursor_style(cursor_reply_limit);
  }
}

TerminalDisplay::~TerminalDisplay() {
  learn_cursor_style();
  std::string out;
  if (!released_) {
    console::Damage none;
    out = renderer_.render(last_, none);
  }
  out += renderer_.finish(last_);
  write_all(fd_, out);  // nothing more can be done if the terminal has gone
  // A cursor reply given up on must not reach the shell.
  if (keyboard_) keyboard_->drain_late_reply();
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

std::optional<console::Position> TerminalDisplay::reclaim(std::deque<console::Key>& typed,
                                                          console::Aftermath aftermath) {
  tty_.raw();
  released_ = false;
  std::optional<console::Position> where;
  const bool unchanged = aftermath == console::Aftermath::unchanged;
  const bool known_clear = aftermath == console::Aftermath::known_clear;
  if (unchanged) {
    where = console::Position{last_.row(), std::min(last_.column(), console::screen_columns)};
  } else if (known_clear) {
    where = console::Position{1, 1};
  } else if (keyboard_ && !renderer_.cursor_query().empty()) {
    send(renderer_.cursor_query());
    // The wait for the reply starts once the query has left.
    while (tcdrain(fd_) != 0 && errno == EINTR && !console::termination_requested()) {
    }
    where = keyboard_->read_cursor_report(typed, cursor_reply_limit);
  }
  if (keyboard_) keyboard_->take_typed(typed);
  int rows = 25, columns = 80;
  tty_.size(rows, columns);
  const bool same_size = !renderer_.resized(rows, columns);
  renderer_.set_size(rows, columns);
  send(renderer_.start());
  // What the terminal shows is known when nothing ran, or when the bundled
  // "cls" cleared it as the renderer would (and the size held meanwhile).
  if (same_size && !renderer_.too_small()) {
    if (unchanged) renderer_.assume_shown(last_);
    if (known_clear) renderer_.assume_bundled_clear();
  }
  return where;
}

void TerminalDisplay::suspend() {
  learn_cursor_style();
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
