// The screen model on a real terminal: the renderer's bytes written to the
// terminal, the terminal handed to another program and taken back, and the
// terminal restored at the end. Frames go out through the writer, which
// never blocks: a frame the terminal has not taken yet is replaced by the
// difference to the newer screen.
#pragma once

#include <memory>

#include "console/ports.h"
#include "console/screen.h"
#include "platform/renderer.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_writer.h"
#include "platform/tty.h"

namespace platform {

class TerminalDisplay : public console::Display {
 public:
  // `keyboard` reads the cursor position reply and, as it waits for keys,
  // sends what the terminal has not taken yet; without one (input is not
  // the terminal) the position is not asked for, and every frame is
  // written whole before present() returns.
  TerminalDisplay(const TerminalProfile& profile, TtyMode& tty, TerminalWriter& writer,
                  TerminalKeyboard* keyboard);
  ~TerminalDisplay() override;  // hands the terminal back as it shows now

  void present(const console::Screen& screen, console::Damage& damage) override;
  void write_stream(std::string_view) override {}
  void bell() override;
  void release(const console::Screen& screen) override;
  std::optional<console::Position> reclaim(std::deque<console::Key>& typed) override;

  // Gives up what the terminal has not taken of the last frame; the cells
  // it would have written are then unknown. For a clear of the whole
  // terminal that is known to come next, which makes them no matter.
  void drop_unsent();
  // The terminal changed size: repaint it whole.
  void repaint();
  // Stopped from outside: the terminal as at the end of the program until
  // the program continues; then resume() takes it back (and repaints it,
  // unless another program has the screen).
  void suspend();
  void resume();

 private:
  // What the terminal takes now; all of it when no key wait sends the rest.
  void push();
  // Everything out before the terminal goes to someone else.
  void write_all_out();

  TtyMode& tty_;
  TerminalWriter& writer_;
  TerminalKeyboard* keyboard_;
  Renderer renderer_;
  console::Screen last_;
  bool released_ = false;
};

}  // namespace platform
