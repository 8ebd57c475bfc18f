// The real terminal display with its bytes played on test terminals instead
// of a terminal: after every frame what each of them shows is compared cell
// by cell with the screen model, and every sequence that a terminal does
// not know is kept as a failure. Where the terminal answers, the first
// one's answers go back through the program's own key reader, which the
// display then asks its questions through, and each frame is checked once
// the answers have let everything out. An interpreter beside it writes
// what the bundled one's CLS writes, or what a foreign one may (a clear in
// the terminal's own colours and a line of text), and checks the cursor's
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
#include "posix/terminal_keyboard.h"
#include "posix/terminal_writer.h"
#include "posix/tty.h"
#include "support/test_terminal.h"
#include "terminal/terminal_codes.h"
#include "terminal/terminal_profile.h"

namespace support {

class PlayedDisplay : public console::Display {
 public:
  // `answers`: the first terminal (a strict one) answers through the key
  // reader; without it the keys are not the terminal's, and nothing is
  // asked.
  PlayedDisplay(const terminal::TerminalProfile& profile, std::vector<TestTerminal*> terminals,
                bool answers = false);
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
  // Delivers, and hands the first terminal's answers to the key reader,
  // until no more bytes come.
  void settle();

  terminal::TerminalProfile profile_;
  terminal::TerminalCodes codes_;
  std::vector<TestTerminal*> terminals_;
  std::FILE* file_;
  long offset_ = 0;
  std::unique_ptr<platform::TtyMode> tty_;
  platform::SystemClocks clocks_;
  std::unique_ptr<platform::TerminalWriter> writer_;
  int keys_[2] = {-1, -1};  // the way back from the terminal
  std::unique_ptr<platform::TerminalKeyboard> keyboard_;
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
