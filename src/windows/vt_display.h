// The screen model on a console in its virtual terminal mode: the shared
// renderer's bytes, with the Windows console's profile, written through the
// console. The cursor's place after another program is read back from the
// console, never asked for.
#pragma once

#include "console/ports.h"
#include "console/screen.h"
#include "terminal/renderer.h"
#include "windows/console_keyboard.h"
#include "windows/console_output.h"

namespace platform {

class VtDisplay : public console::Display {
 public:
  VtDisplay(ConsoleOutput& output, ConsoleKeyboard* keyboard);
  ~VtDisplay() override;  // hands the console back as it shows now

  void present(const console::Screen& screen, console::Damage& damage) override;
  void write_stream(std::string_view) override {}
  void bell() override;
  void release(const console::Screen& screen) override;
  std::optional<console::Position> reclaim(std::deque<console::Key>& typed, console::Aftermath aftermath) override;

  // The console's window changed size: repaint it whole.
  void repaint();

 private:
  void send(std::string_view bytes);
  // Tells the renderer the window's size; true when it changed.
  bool fit_window();

  ConsoleOutput& output_;
  ConsoleKeyboard* keyboard_;
  terminal::Renderer renderer_;
  console::Screen last_;
  bool released_ = false;
};

}  // namespace platform
