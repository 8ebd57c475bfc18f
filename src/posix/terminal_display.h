// The screen model on a real terminal: the renderer's bytes written to the
// terminal, the terminal handed to another program and taken back, and the
// terminal restored at the end. Frames go out through the writer, which
// never blocks: a frame the terminal has not taken yet is replaced by the
// difference to the newer screen. Where the keys are the terminal's, its
// answers to the profile's status question pace the writer.
#pragma once

#include <memory>

#include "console/ports.h"
#include "console/screen.h"
#include "posix/terminal_keyboard.h"
#include "posix/terminal_writer.h"
#include "posix/tty.h"
#include "terminal/renderer.h"

namespace platform {

class TerminalDisplay : public console::Display {
 public:
  // `keyboard` reads the cursor position reply and, as it waits for keys,
  // sends what the terminal has not taken yet; without one (input is not
  // the terminal) the position is not asked for, and every frame is
  // written whole before present() returns.
  TerminalDisplay(const terminal::TerminalProfile& profile, TtyMode& tty, TerminalWriter& writer,
                  TerminalKeyboard* keyboard);
  ~TerminalDisplay() override;  // hands the terminal back as it shows now

  void present(const console::Screen& screen, console::Damage& damage) override;
  void write_stream(std::string_view) override {}
  void bell() override;
  void release(const console::Screen& screen) override;
  std::optional<console::Position> reclaim(std::deque<console::Key>& typed, console::Aftermath aftermath) override;

  void give_up_unsent() override;
  // The terminal changed size: repaint it whole.
  void repaint();
  // Stopped from outside: the terminal as at the end of the program until
  // the program continues; then resume() takes it back (and repaints it,
  // unless another program has the screen).
  void suspend();
  void resume();

 private:
  // Gives up what the terminal has not taken of the last frame; the cells
  // it would have written are then unknown.
  void drop_unsent();
  // The frame to the writer, with where its questions may go.
  void send_frame(const std::string& frame);
  // What the terminal takes now; all of it when no key wait sends the rest.
  void push();
  // Everything out before the terminal goes to someone else.
  void write_all_out();
  // The style the cursor had at start, from the answer to the request sent
  // then, waiting what is left of the reply limit at most.
  void learn_cursor_style();
  // The terminal answered the palette question: the bright colours as SGR
  // 90-97 from now on, and what it shows of them bold drawn again.
  void learn_sixteen_colours();

  TtyMode& tty_;
  TerminalWriter& writer_;
  TerminalKeyboard* keyboard_;
  terminal::Renderer renderer_;
  console::Screen last_;
  bool released_ = false;
  bool presented_ = false;  // a frame went out
  bool dropped_ = false;  // a frame was given up before the screen was released
};

}  // namespace platform
