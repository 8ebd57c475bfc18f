// Keys from the console's input: key events read with ReadConsoleInputW
// and mapped to PC keys (console_keys.h), a Ctrl-C the control handler was
// given in its place among them, Ctrl-Break from the handler, and the
// console's size changes. One wait on the input handle (and the handler's
// event) with a timeout.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <optional>

#include "console/ports.h"

namespace platform {

class ConsoleKeyboard : public console::Keyboard {
 public:
  // Takes the console's input raw: no line editing, no echo, Ctrl-C a key.
  ConsoleKeyboard(HANDLE input, console::Clocks& clocks);
  ~ConsoleKeyboard() override;  // the input as it was
  ConsoleKeyboard(const ConsoleKeyboard&) = delete;
  ConsoleKeyboard& operator=(const ConsoleKeyboard&) = delete;

  void wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) override;
  // While another program has the console: its own input modes, so that
  // Ctrl-C interrupts it. Keys typed meanwhile stay in the console's input
  // for the program's next wait.
  void lend();
  void take_back();

  std::function<void()> on_resize;

 private:
  // Takes the events waiting in the console's input; true when there were.
  bool read_events(std::deque<console::Key>& queue);

  HANDLE input_;
  console::Clocks& clocks_;
  DWORD saved_mode_ = 0;
  bool have_mode_ = false;
  bool resized_ = false;  // since the wait began
};

}  // namespace platform
