// The program's own terminal display and key reader behind a slow link, on
// the test's clock. The writer writes into a pipe; the link carries those
// bytes at its rate, one after the other, to a terminal that shows what
// the sysop sees (libvterm, or a strict model: for the ANSI-BBS profile
// that of an ANSI.SYS-class client); the terminal's answers and the keys the
// sysop types cross back, a delay later, into the real key reader. The console
// waits on this link as on a keyboard, and time moves only as the program
// waits, so a minute of a 2,400 bit/s link passes in a moment.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/ports.h"
#include "posix/terminal_display.h"
#include "posix/terminal_keyboard.h"
#include "posix/terminal_writer.h"
#include "posix/tty.h"
#include "support/fake_platform.h"
#include "support/posix/vterm_terminal.h"
#include "support/strict_terminal.h"
#include "support/test_terminal.h"
#include "terminal/terminal_codes.h"
#include "terminal/terminal_profile.h"

namespace support {

class SlowLink : public console::Keyboard {
 public:
  struct Settings {
    double bits_per_second = 2400;                         // ten bits a byte
    console::Nanos delay = std::chrono::milliseconds(50);  // each way
    bool answers = true;  // the terminal answers the program's questions
    // The terminal is the strict model of the profile, of this kind, where
    // it is not libvterm.
    std::optional<StrictTerminal::Quirks> strict = std::nullopt;
  };
  SlowLink(const terminal::TerminalProfile& profile, Settings settings);
  ~SlowLink() override;

  console::Display& display() { return *display_; }
  // The console whose model the terminal is checked against wherever
  // everything sent has crossed and nothing waits to go.
  void watch(const console::Console& console) { console_ = &console; }

  // The sysop types `bytes` at `at` on the test's clock; they reach the
  // program the link's delay later.
  void type_at(console::Nanos at, std::string bytes);
  void wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) override;
  // Ends the display as the program's end does, and lets the link carry
  // the rest.
  void finish();

  FakeClocks clocks;
  const TestTerminal& terminal() const { return *terminal_; }
  // Runs after each time bytes crossed and were shown, with the time.
  std::function<void(console::Nanos)> on_shown;
  std::size_t bytes_shown = 0;
  std::string wire;  // every byte that crossed, in order
  std::string failures;

  // Stands in for the bundled interpreter: its "cls" crosses the link
  // after what the program sent before it.
  class Interpreter : public console::Interpreter {
   public:
    explicit Interpreter(SlowLink& link) : link_(link) {}
    console::RunOutcome run(std::string_view command_line, bool hand_printer) override;

   private:
    SlowLink& link_;
  };

 private:
  // What the writer has written goes onto the link, after what is on it.
  void pull();
  void send_on(std::string_view bytes);
  // Moves the link on to now: what has crossed is shown, and what was sent
  // back (answers, keys) that has arrived goes to the key reader.
  void carry();
  bool idle() const;
  void check(const char* when);

  terminal::TerminalProfile profile_;
  terminal::TerminalCodes codes_;
  Settings settings_;
  int out_[2] = {-1, -1}, in_[2] = {-1, -1};
  std::unique_ptr<platform::TtyMode> tty_;
  std::unique_ptr<platform::TerminalWriter> writer_;
  std::unique_ptr<platform::TerminalKeyboard> keyboard_;
  std::unique_ptr<platform::TerminalDisplay> display_;
  const console::Console* console_ = nullptr;
  std::unique_ptr<TestTerminal> terminal_;
  std::string answers_;  // what the terminal answered as it was fed
  // On the link: bytes each with the time it has crossed.
  std::deque<std::pair<console::Nanos, char>> crossing_;
  console::Nanos link_free_{};
  // Coming back: bytes and when they arrive.
  std::deque<std::pair<console::Nanos, std::string>> back_;
};

}  // namespace support
