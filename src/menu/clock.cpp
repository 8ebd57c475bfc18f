#include "menu/clock.h"

#include "console/texts.h"

namespace menu {

std::string clock_text(const std::string& time) {
  // The hour is the number before the first colon: 0 to 24.
  int hour = static_cast<int>(console::leading_number(time));
  const char* suffix = hour < 12 ? " AM" : " PM";
  if (hour > 12) hour -= 12;
  return console::number_text(hour) + time.substr(time.size() - 6) + suffix;
}

void arm_clock(console::Console& console) { console.timer().arm(console.now()); }

void draw_clock(console::Console& console) {
  const console::Console::TickHold hold(console);  // one step: no tick inside it
  std::string text = clock_text(console.time_text());
  const int row = console.cursor_row();
  const int column = console.cursor_column();
  console.locate(1, 1);
  console.set_color(1, 0);
  // Always columns 1 to 12, so nothing of a longer earlier text stays.
  if (text.size() == 11) text += ' ';
  console.put_line(text);
  console.locate(row, column);
}

void deliver_tick(console::Console& console) {
  console::ClockTimer& timer = console.timer();
  if (!timer.tick_pending) return;
  timer.tick_pending = false;
  const int foreground = console.foreground();
  const int background = console.background();
  draw_clock(console);
  console.set_color(foreground, background);
}

}  // namespace menu
