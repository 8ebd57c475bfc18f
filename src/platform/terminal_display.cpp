#include "platform/terminal_display.h"

#include "platform/signals.h"

namespace platform {
namespace {
// A terminal that has not answered the cursor query by then never will.
constexpr console::Nanos cursor_reply_limit = std::chrono::milliseconds(500);
}  // namespace

TerminalDisplay::TerminalDisplay(const TerminalProfile& profile, TtyMode& tty, TerminalWriter& writer,
                                 TerminalKeyboard* keyboard)
    : tty_(tty), writer_(writer), keyboard_(keyboard), renderer_(profile) {
  tty_.raw();
  writer_.take();
  int rows = 25, columns = 80;
  tty_.size(rows, columns);
  renderer_.set_size(rows, columns);
  writer_.send(renderer_.start());
  push();
}

TerminalDisplay::~TerminalDisplay() {
  // The picture the program ends on, whole (what was given up of the last
  // frame is written again), then the terminal's own modes.
  drop_unsent();
  std::string out;
  if (!released_) {
    console::Damage none;
    out = renderer_.render(last_, none);
  }
  out += renderer_.finish(last_);
  writer_.send(out);
  writer_.drain();  // nothing more can be done if the terminal has gone
  writer_.hand_back();
  tty_.cooked();
}

void TerminalDisplay::drop_unsent() {
  if (const std::optional<std::size_t> taken = writer_.frame_taken())
    writer_.keep_of_frame(renderer_.give_up(*taken));
}

void TerminalDisplay::push() {
  writer_.write_some();
  if (!keyboard_) write_all_out();
}

void TerminalDisplay::write_all_out() {
  if (!writer_.drain()) throw Terminated{};
}

void TerminalDisplay::present(const console::Screen& screen, console::Damage& damage) {
  last_ = screen;
  drop_unsent();
  writer_.send_frame(renderer_.render(screen, damage));
  push();
}

void TerminalDisplay::bell() {
  writer_.send(renderer_.bell());
  push();
}

void TerminalDisplay::release(const console::Screen& screen) {
  last_ = screen;
  writer_.send(renderer_.release(screen));
  write_all_out();
  writer_.hand_back();
  // Keys typed during the run are still the program's: unechoed and raw.
  tty_.lend();
  released_ = true;
}

std::optional<console::Position> TerminalDisplay::reclaim(std::deque<console::Key>& typed) {
  tty_.raw();
  writer_.take();
  released_ = false;
  std::optional<console::Position> where;
  if (keyboard_ && !renderer_.cursor_query().empty()) {
    writer_.send(renderer_.cursor_query());
    write_all_out();
    where = keyboard_->read_cursor_report(typed, cursor_reply_limit);
  }
  int rows = 25, columns = 80;
  tty_.size(rows, columns);
  renderer_.set_size(rows, columns);
  writer_.send(renderer_.start());
  push();
  return where;
}

void TerminalDisplay::suspend() {
  if (!released_) {
    drop_unsent();  // the whole picture is painted again on resume()
    writer_.send(renderer_.finish(last_));
    writer_.drain();
  }
  writer_.hand_back();
  tty_.cooked();
}

void TerminalDisplay::resume() {
  if (released_) {
    tty_.lend();
    return;
  }
  tty_.raw();
  writer_.take();
  repaint();
}

void TerminalDisplay::repaint() {
  int rows = 25, columns = 80;
  tty_.size(rows, columns);
  drop_unsent();
  renderer_.set_size(rows, columns);
  if (released_) return;
  writer_.send(renderer_.start());
  console::Damage none;
  writer_.send_frame(renderer_.render(last_, none));
  push();
}

}  // namespace platform
