// The screen model on a real terminal: the renderer's bytes written to the
// terminal, the terminal handed to another program and taken back, and the
// terminal restored at the end.
#pragma once

#include <memory>

#include "console/ports.h"
#include "console/screen.h"
#include "terminal/renderer.h"
#include "posix/terminal_keyboard.h"
#include "posix/tty.h"

namespace platform {

class TerminalDisplay : public console::Display {
 public:
  // `keyboard` reads the cursor position reply; without one (input is not
  // the terminal) the position is not asked for.
  TerminalDisplay(int fd, const terminal::TerminalProfile& profile, TtyMode& tty, TerminalKeyboard* keyboard);
  ~TerminalDisplay() override;  // hands the terminal back as it shows now

  void present(const console::Screen& screen, console::Damage& damage) override;
  void write_stream(std::string_view) override {}
  void bell() override;
  void release(const console::Screen& screen) override;
  std::optional<console::Position> reclaim(std::deque<console::Key>& typed, console::Aftermath aftermath) override;

  // The terminal changed size: repaint it whole.
  void repaint();
  // Stopped from outside: the terminal as at the end of the program until
  // the program continues; then resume() takes it back (and repaints it,
  // unless another program has the screen).
  void suspend();
  void resume();

 private:
  void send(std::string_view bytes);
  // The style the cursor had at start, from the answer to the request sent
  // then, waiting what is left of the reply limit at most.
  void learn_cursor_style();

  int fd_;
  TtyMode& tty_;
  TerminalKeyboard* keyboard_;
  terminal::Renderer renderer_;
  console::Screen last_;
  bool released_ = false;
};

}  // namespace platform
