// The clock during a page that takes its time without ever waiting: a clock
// that moves on with every look at it, as a slow disk or a huge page would.
// Ticks still come due between steps and are drawn there, over whatever row
// 1 holds, and the page goes on in its own colours; with no key waiting,
// each goes out as it is drawn.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "menu/command_loop.h"
#include "program/program.h"
#include "scenario/log_fixtures.h"
#include "support/board.h"

namespace {

using namespace std::chrono_literals;

// Every look at the monotonic clock takes `step` of time.
class SteppingClocks : public console::Clocks {
 public:
  SteppingClocks(support::FakeClocks& fake, console::Nanos step) : fake_(fake), step_(step) {}
  console::Nanos monotonic() override {
    fake_.advance(step_);
    return fake_.monotonic();
  }
  console::WallTime wall() override { return fake_.wall(); }

 private:
  support::FakeClocks& fake_;
  console::Nanos step_;
};

struct NoInterpreter : console::Interpreter {
  console::RunOutcome run(std::string_view, bool) override { return {}; }
};

// A printer that takes every byte (nothing here prints).
struct NullPrinter : console::PrinterDevice {
  void open() override {}
  void write_byte(std::uint8_t) override {}
};

TEST(ClockDuringALongPage, TicksAreDrawnBetweenStepsWithoutAWait) {
  support::ScratchDir dir;
  dir.write("callers.log", log_fixtures::numbered_log(60));
  support::FakeClocks fake;
  SteppingClocks clocks(fake, 20ms);
  support::ScriptedKeyboard keyboard(fake);
  // The page is written with no key waiting; the answers come once it waits.
  keyboard.type("d");
  keyboard.type_after(1h, "\r\r\r");
  support::MemoryDisplay display;
  // The frames the ticks made while the page was being written.
  std::vector<console::Screen> frames;
  display.on_present = [&](const console::Screen& s) { frames.push_back(s); };
  console::Console console(display, keyboard, clocks);
  NoInterpreter interpreter;
  NullPrinter printer;
  program::Program program(console, interpreter, printer);
  EXPECT_EQ(menu::run(program), 0);

  // No key was waited for before the first prompt: the first page's frames
  // before it are the ticks' own.
  int ticks_on_the_page = 0;
  std::string last_clock;
  for (const console::Screen& s : frames) {
    if (s.dump().find("<ENTER>") != std::string::npos) break;     // the first page's prompt
    if (s.dump().find("line 1 ") == std::string::npos) continue;  // the menu's ticks
    const std::string clock = s.row_bytes(1).substr(0, 12);
    ASSERT_EQ(clock.substr(9, 3), "AM ") << clock;
    EXPECT_EQ(s.row_colors(1).substr(0, 24), support::color_runs({{12, "10"}}));
    // The cursor was put back where the page goes on, not left on row 1.
    EXPECT_NE(s.row(), 1);
    if (clock != last_clock) ++ticks_on_the_page;
    last_clock = clock;
  }
  EXPECT_GE(ticks_on_the_page, 2);
  // The lines after a tick keep the log's colour (3 on 0).
  const console::Screen& end = console.screen();
  for (int r = 1; r <= 24; ++r) {
    const std::string text = end.row_bytes(r);
    if (text.rfind("line ", 0) == 0) {
      EXPECT_EQ(end.row_colors(r).substr(0, 2), "30") << "row " << r;
    }
  }
}

}  // namespace
