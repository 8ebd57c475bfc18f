#include "posix/terminal_display.h"

#include <termios.h>

#include <algorithm>
#include <cerrno>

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

TerminalDisplay::TerminalDisplay(const terminal::TerminalProfile& profile, TtyMode& tty, TerminalWriter& writer,
                                 TerminalKeyboard* keyboard)
    : tty_(tty), writer_(writer), keyboard_(keyboard), renderer_(profile) {
  tty_.raw();
  writer_.take();
  // Whether the terminal has sixteen colours where its entry says eight,
  // asked first of all, so that the answer to the writer's first question,
  // which goes after it, says when none is coming. The answer is read with
  // the keys, so it is asked only where they are the terminal's. Nothing
  // waits for it: frames go out in the entry's colours until it comes
  // (a local terminal answers a moment after the first frame has gone).
  if (keyboard_ && !renderer_.palette_query().empty()) {
    writer_.send(renderer_.palette_query());
    keyboard_->expect_palette();
    keyboard_->on_palette = [this] { learn_sixteen_colours(); };
  }
  // Where the answers come back with the keys, they pace the output. The
  // position question is answered with the cursor's place, which the
  // pieces of each frame say.
  const std::string& question = renderer_.codes().status_query;
  if (keyboard_ && !question.empty()) {
    writer_.ask_with(question,
                     question == "\x1b[6n" ? terminal::AnswerKind::cursor_position
                                           : terminal::AnswerKind::status,
                     *keyboard_);
  }
  int rows = 25, columns = 80;
  tty_.size(rows, columns);
  renderer_.set_size(rows, columns);
  set_shows_screen(!renderer_.too_small());
  writer_.send(renderer_.start());
  // The cursor's style before anything changes it, to put it back at the
  // end. The answer is read with the keys whenever it comes, so it is asked
  // only where the keyboard is the terminal's: it must not reach the shell.
  if (keyboard_ && !renderer_.cursor_style_query().empty()) {
    writer_.send(renderer_.cursor_style_query());
    keyboard_->expect_cursor_style(cursor_reply_limit);
  }
  push();
}

TerminalDisplay::~TerminalDisplay() {
  if (keyboard_) keyboard_->on_palette = nullptr;
  learn_cursor_style();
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
  // An answer still to come must not reach the shell.
  if (keyboard_) keyboard_->drain_late_reply();
  tty_.cooked();
}

void TerminalDisplay::send_frame(const std::string& frame) {
  if (writer_.cuts_wanted(frame.size()))
    writer_.send_frame(frame, renderer_.cuts());
  else
    writer_.send_frame(frame);
}

void TerminalDisplay::drop_unsent() {
  if (const std::optional<std::size_t> taken = writer_.frame_taken())
    writer_.keep_of_frame(renderer_.give_up(*taken));
}

void TerminalDisplay::give_up_unsent() {
  drop_unsent();
  dropped_ = true;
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
  presented_ = true;
  drop_unsent();
  send_frame(renderer_.render(screen, damage));
  push();
}

void TerminalDisplay::learn_sixteen_colours() {
  if (!renderer_.use_sixteen_colours() || released_ || !presented_) return;
  // What the terminal has not taken of the last frame goes again in the
  // new colours, with the cells it shows bold for a bright colour.
  drop_unsent();
  console::Damage none;
  send_frame(renderer_.render(last_, none));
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

std::optional<console::Position> TerminalDisplay::reclaim(std::deque<console::Key>& typed,
                                                          console::Aftermath aftermath) {
  tty_.raw();
  writer_.take();
  released_ = false;
  // A frame given up before the run never reached the terminal: what it
  // shows is not the screen that was released.
  const bool unchanged = aftermath == console::Aftermath::unchanged;
  const bool known_unchanged = unchanged && !dropped_;
  const bool known_clear = aftermath == console::Aftermath::known_clear;
  dropped_ = false;
  std::optional<console::Position> where;
  if (unchanged) {
    where = console::Position{last_.row(), std::min(last_.column(), console::screen_columns)};
  } else if (known_clear) {
    where = console::Position{1, 1};
  } else if (keyboard_ && !renderer_.cursor_query().empty()) {
    writer_.send(renderer_.cursor_query());
    write_all_out();
    // The wait for the reply starts once the query has left.
    while (tcdrain(writer_.fd()) != 0 && errno == EINTR && !console::termination_requested()) {
    }
    where = keyboard_->read_cursor_report(typed, cursor_reply_limit);
  }
  if (keyboard_) keyboard_->take_typed(typed);
  int rows = 25, columns = 80;
  tty_.size(rows, columns);
  const bool same_size = !renderer_.resized(rows, columns);
  renderer_.set_size(rows, columns);
  set_shows_screen(!renderer_.too_small());
  writer_.send(renderer_.start());
  // What the terminal shows is known when nothing ran, or when the bundled
  // "cls" cleared it as the renderer would (and the size held meanwhile).
  if (same_size && !renderer_.too_small()) {
    if (known_unchanged) renderer_.assume_shown(last_);
    if (known_clear) renderer_.assume_bundled_clear();
  }
  push();
  return where;
}

void TerminalDisplay::suspend() {
  learn_cursor_style();
  if (!released_) {
    drop_unsent();  // the whole picture is painted again on resume()
    writer_.send(renderer_.finish(last_));
    writer_.drain();
  }
  writer_.hand_back();
  if (keyboard_) keyboard_->drain_late_reply();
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
  set_shows_screen(!renderer_.too_small());
  if (keyboard_) keyboard_->display_changed();
  if (released_) return;
  writer_.send(renderer_.start());
  console::Damage none;
  send_frame(renderer_.render(last_, none));
  push();
}

}  // namespace platform
