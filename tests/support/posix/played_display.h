// The real terminal display with its bytes played on test terminals instead
// of a terminal: after every frame what each of them shows is compared cell
// by cell with the screen model, and every sequence that a terminal does
// not know is kept as a failure. An interpreter beside it writes what the
// bundled one's CLS writes, or what a foreign one may (a clear in the
// terminal's own colours and a line of text), and checks the cursor's
// shape meanwhile.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/ports.h"
#include "posix/system_clocks.h"
#include "posix/terminal_display.h"
#include "posix/terminal_writer.h"
#include "posix/tty.h"
#include "terminal/terminal_codes.h"
#include "terminal/terminal_profile.h"
#include "support/test_terminal.h"

namespace support {

class PlayedDisplay : public console::Display {
 public:
  PlayedDisplay(const terminal::TerminalProfile& profile, std::vector<TestTerminal*> terminals);
  ~PlayedDisplay() override;

  void present(const console::Screen& screen, console::Damage& damage) override;
  void write_stream(std::string_view) override {}
  void bell() override;
  void release(const console::Screen& screen) override;
  std::optional<console::Position> reclaim(std::deque<console::Key>& typed, console::Aftermath aftermath) override;

  // The console whose model is checked when the bell rings.
  void watch(const console::Console& console) { console_ = &console; }
  // Ends the display as the program's end does, and checks the last picture.
  void finish();
  // Bytes another program writes to the terminal.
  void write_from_outside(std::string_view bytes);
  void check(const console::Screen& screen, const std::string& when);

  const terminal::TerminalProfile& profile() const { return profile_; }
  const std::vector<TestTerminal*>& terminals() const { return terminals_; }
  std::string failures;
  std::string wire;  // every byte the terminals were sent
  int frames = 0;

 private:
  void deliver();

  terminal::TerminalProfile profile_;
  terminal::TerminalCodes codes_;
  std::vector<TestTerminal*> terminals_;
  std::FILE* file_;
  long offset_ = 0;
  std::unique_ptr<platform::TtyMode> tty_;
  platform::SystemClocks clocks_;
  std::unique_ptr<platform::TerminalWriter> writer_;
  std::unique_ptr<platform::TerminalDisplay> display_;
  console::Screen last_;
  const console::Console* console_ = nullptr;
};

class PlayedInterpreter : public console::Interpreter {
 public:
  PlayedInterpreter(PlayedDisplay& display, bool foreign) : display_(display), foreign_(foreign) {}
  console::RunOutcome run(std::string_view command_line, bool hand_printer) override;
  int runs = 0;

 private:
  PlayedDisplay& display_;
  bool foreign_;
};

}  // namespace support
