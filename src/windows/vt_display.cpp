/*
 * Draws by keeping a copy of the last screen and sending the renderer's bytes for it to the
 * console; a failed write ends the run by throwing console::Terminated. The copy lets a repaint or
 * the destructor draw without the caller's screen. release() and reclaim() bracket the time
 * another program has the console.
 */
#include "windows/vt_display.h"

#include <algorithm>

#include "console/termination.h"
#include "terminal/terminal_profile.h"

namespace platform {

VtDisplay::VtDisplay(ConsoleOutput& output, ConsoleKeyboard* keyboard)
    : output_(output), keyboard_(keyboard), renderer_(terminal::windows_console_profile()) {
  fit_window();
  send(renderer_.start());
}

VtDisplay::~VtDisplay() {
  std::string out;
  if (!released_) {
    console::Damage none;
    out = renderer_.render(last_, none);
  }
  out += renderer_.finish(last_);
  // Not through send(): an exception leaving a destructor would end the process in std::terminate.
  output_.write(out);  // nothing more can be done if the console has gone
}

bool VtDisplay::fit_window() {
  int rows = 25, columns = 80;
  COORD origin{};
  output_.window(rows, columns, origin);
  // Asked before set_size(), while the renderer still has the old size to compare with.
  const bool resized = renderer_.resized(rows, columns);
  renderer_.set_size(rows, columns);
  set_shows_screen(!renderer_.too_small());
  return resized;
}

void VtDisplay::present(const console::Screen& screen, console::Damage& damage) {
  last_ = screen;
  send(renderer_.render(screen, damage));
}

void VtDisplay::bell() { send(renderer_.bell()); }

void VtDisplay::release(const console::Screen& screen) {
  last_ = screen;
  send(renderer_.release(screen));
  output_.lend();
  if (keyboard_) keyboard_->lend();
  released_ = true;
}

std::optional<console::Position> VtDisplay::reclaim(std::deque<console::Key>&, console::Aftermath aftermath) {
  // Keys typed meanwhile are still in the console's input, for the next wait.
  if (keyboard_) keyboard_->take_back();
  output_.take_back();
  released_ = false;
  std::optional<console::Position> where;
  const bool unchanged = aftermath == console::Aftermath::unchanged;
  const bool known_clear = aftermath == console::Aftermath::known_clear;
  // The column is capped at the screen's last: with 80 columns, 81 becomes 80.
  if (unchanged)
    where = console::Position{last_.row(), std::min(last_.column(), console::screen_columns)};
  else if (known_clear)
    where = console::Position{1, 1};
  else
    where = output_.cursor();
  const bool resized = fit_window();
  send(renderer_.start());
  // What was on the console counts as known only if the window kept its size.
  if (!resized && !renderer_.too_small()) {
    if (unchanged) renderer_.assume_shown(last_);
    if (known_clear) renderer_.assume_bundled_clear();
  }
  return where;
}

void VtDisplay::repaint() {
  fit_window();
  // While released, the new size is noted but nothing is drawn over the other program.
  if (released_) return;
  std::string out = renderer_.start();
  console::Damage none;
  out += renderer_.render(last_, none);
  send(out);
}

void VtDisplay::send(std::string_view bytes) {
  if (!output_.write(bytes)) throw console::Terminated{};
}

}  // namespace platform
