// What both ways of drawing on the console share: its window (where the
// 80x25 screen lies in its buffer), the cursor's place read back, the
// cursor's look and the output mode, kept and given back at the end.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "console/ports.h"

namespace platform {

class ConsoleOutput {
 public:
  explicit ConsoleOutput(HANDLE output);
  ~ConsoleOutput();  // the mode, the cursor's look and the colours as they were
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  HANDLE handle() const { return output_; }
  // Asks for the virtual terminal mode; false when the console refuses it.
  bool use_virtual_terminal();
  // The mode the console had, for another program's run, and ours again.
  void lend();
  void take_back();
  // The window's size in cells, and its top left cell in the buffer.
  void window(int& rows, int& columns, COORD& origin) const;
  // Where the cursor is, in the window, 1-based; nullopt when it cannot say.
  std::optional<console::Position> cursor() const;
  // UTF-8 text through the console; false when the console refuses it.
  bool write(std::string_view utf8);

 private:
  HANDLE output_;
  DWORD saved_mode_ = 0;
  DWORD mode_ = 0;
  bool have_mode_ = false;
  CONSOLE_CURSOR_INFO saved_cursor_{};
  WORD saved_attributes_ = 0x07;
  bool have_screen_ = false;
};

}  // namespace platform
