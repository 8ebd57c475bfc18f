// The screen model on a console without a virtual terminal mode (before
// Windows 10): the model's cells written with WriteConsoleOutputW, each
// with the PC's attribute byte, foreground and background. Such a console
// cannot blink: blinking text shows steady.
#pragma once

#include <array>

#include "console/ports.h"
#include "console/screen.h"
#include "windows/console_keyboard.h"
#include "windows/console_output.h"

namespace platform {

class CellsDisplay : public console::Display {
 public:
  CellsDisplay(ConsoleOutput& output, ConsoleKeyboard* keyboard);
  ~CellsDisplay() override;

  void present(const console::Screen& screen, console::Damage& damage) override;
  void write_stream(std::string_view) override {}
  void bell() override;
  void release(const console::Screen& screen) override;
  std::optional<console::Position> reclaim(std::deque<console::Key>& typed, console::Aftermath aftermath) override;

  void repaint();

 private:
  // The screen's cells that differ from what the console shows; in a
  // window too small for them, the line asking for more, unless
  // `whatever_the_size`.
  void draw(const console::Screen& screen, bool whatever_the_size = false);
  // The window's size and where it begins in the console's buffer;
  // whether it can show the screen.
  bool window(int& rows, int& columns, COORD& origin);
  void place_cursor(const console::Screen& screen, bool visible);

  ConsoleOutput& output_;
  ConsoleKeyboard* keyboard_;
  console::Screen last_;
  // What the console shows of each cell; false where it is not known.
  std::array<console::Cell, console::screen_rows * console::screen_columns> shown_{};
  std::array<bool, console::screen_rows * console::screen_columns> known_{};
  bool showing_size_notice_ = false;
  bool released_ = false;
};

}  // namespace platform
