// The clock on the whole program: drawn by the menu, redrawn by each tick
// while the menu idles, at row 1 columns 1-12 in blue on black, beside a
// date that only a menu drawing writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/command_loop.h"
#include "support/board.h"

namespace {

using support::color_runs;
using support::Scenario;
using namespace std::chrono_literals;

struct TimeOfDay {
  int hour, minute, second;
  std::int64_t nanos;
};

std::string clock_cells(const Scenario& s) { return s.console.screen().row_bytes(1).substr(0, 12); }

TEST(ClockOnMenu, DrawnByTheMenu) {
  const struct {
    TimeOfDay start;
    const char* clock;
  } cases[] = {
      {{9, 30, 0, 0}, " 9:30:00 AM "},
      {{0, 0, 0, 0}, " 0:00:00 AM "},
      {{12, 0, 0, 0}, " 12:00:00 PM"},
      {{13, 0, 0, 0}, " 1:00:00 PM "},
      {{23, 59, 59, 600'000'000}, " 12:00:00 PM"},  // reads 24:00:00
  };
  for (const auto& c : cases) {
    Scenario s;
    s.clocks.set_time_of_day(c.start.hour, c.start.minute, c.start.second, c.start.nanos);
    s.run();
    EXPECT_EQ(clock_cells(s), c.clock) << c.clock;
    EXPECT_EQ(s.colors(1).substr(0, 24), color_runs({{12, "10"}})) << c.clock;
  }
}

TEST(ClockOnMenu, OneTickAtTheMenu) {
  const struct {
    TimeOfDay start;
    const char* before;
    const char* after;  // the text of the one tick drawn
  } cases[] = {
      {{9, 30, 0, 0}, " 9:30:00 AM ", " 9:30:01 AM "},
      {{12, 59, 59, 100'000'000}, " 12:59:59 PM", " 1:00:00 PM "},  // shrinks: column 12 blank
      {{23, 59, 59, 300'000'000}, " 11:59:59 PM", " 0:00:00 AM "},  // shrinks at midnight
      {{23, 59, 58, 800'000'000}, " 11:59:59 PM", " 12:00:00 PM"},  // 23:59:59.79 reads 24:00:00
      {{11, 59, 59, 100'000'000}, " 11:59:59 AM", " 12:00:00 PM"},
      {{0, 59, 59, 100'000'000}, " 0:59:59 AM ", " 1:00:00 AM "},
      {{9, 59, 59, 100'000'000}, " 9:59:59 AM ", " 10:00:00 AM"},  // grows
  };
  for (const auto& c : cases) {
    Scenario s;
    s.clocks.set_time_of_day(c.start.hour, c.start.minute, c.start.second, c.start.nanos);
    // One period and a little: exactly one tick comes due while the menu idles.
    s.keyboard.pause(1s);
    s.run();
    EXPECT_EQ(clock_cells(s), c.after) << c.before;
    EXPECT_EQ(s.colors(1).substr(0, 24), color_runs({{12, "10"}})) << c.before;
    // The date and the rest of row 1 are as the menu left them.
    EXPECT_EQ(s.console.screen().row_bytes(1).substr(12), std::string(57, ' ') + "07-04-1996 ")
        << c.before;
    EXPECT_EQ(s.colors(1).substr(24), color_runs({{57, "70"}, {10, "10"}, {1, "70"}})) << c.before;
    // The menu's cursor and colours are put back.
    EXPECT_EQ(s.console.cursor_row(), 23) << c.before;
    EXPECT_EQ(s.console.cursor_column(), 1) << c.before;
    EXPECT_EQ(s.console.foreground(), 1) << c.before;
    EXPECT_EQ(s.console.background(), 0) << c.before;
    EXPECT_FALSE(s.console.screen().cursor_visible()) << c.before;
  }
}

TEST(ClockOnMenu, TicksWhileIdleRedrawOnlyTheClock) {
  Scenario s;
  s.keyboard.pause(1s);
  s.run();
  const console::Screen one_tick = s.console.screen();
  Scenario later;
  later.keyboard.pause(10s);
  later.run();
  EXPECT_EQ(clock_cells(later), " 9:30:10 AM ");
  for (int r = 2; r <= 25; ++r) {
    EXPECT_EQ(later.console.screen().row_bytes(r), one_tick.row_bytes(r)) << r;
    EXPECT_EQ(later.colors(r), one_tick.row_colors(r)) << r;
  }
}

// ---------------------------------------------------------------- a rig with a rolling date

// Wall clock whose date moves to the next day when the time of day passes
// midnight (the fake's date stays put).
class RollingClocks : public console::Clocks {
 public:
  explicit RollingClocks(support::FakeClocks& fake) : fake_(fake) { restart(); }
  // The date is the fake's on the day of the time of day it reads now.
  void restart() {
    start_ = fake_.monotonic();
    const console::WallTime w = fake_.wall();
    start_of_day_ = console::Nanos{
        ((w.hour * 3600LL + w.minute * 60LL + w.second) * 1'000'000'000LL) + w.nanos};
  }
  console::Nanos monotonic() override { return fake_.monotonic(); }
  console::WallTime wall() override {
    console::WallTime w = fake_.wall();
    w.day += static_cast<int>((start_of_day_ + (fake_.monotonic() - start_)) / 24h);
    return w;
  }

 private:
  support::FakeClocks& fake_;
  console::Nanos start_;
  console::Nanos start_of_day_{};
};

// Keeps the clock's cells of every frame the display is given.
class RecordingDisplay : public support::MemoryDisplay {
 public:
  void present(const console::Screen& screen, console::Damage& damage) override {
    const std::string clock = screen.row_bytes(1).substr(0, 12);
    if (clocks.empty() || clocks.back() != clock) clocks.push_back(clock);
    MemoryDisplay::present(screen, damage);
  }
  std::vector<std::string> clocks;
};

struct NoInterpreter : console::Interpreter {
  console::RunOutcome run(std::string_view, bool) override {
    ADD_FAILURE() << "the interpreter ran";
    return {};
  }
};

struct NoPrinter : console::PrinterDevice {
  void open() override { ADD_FAILURE() << "the printer opened"; }
  void write_byte(std::uint8_t) override {}
};

struct MenuRig {
  explicit MenuRig(TimeOfDay start) {
    fake.set_time_of_day(start.hour, start.minute, start.second, start.nanos);
    clocks.restart();
  }
  int run() { return menu::run(program); }

  support::FakeClocks fake;
  RollingClocks clocks{fake};
  support::ScriptedKeyboard keyboard{fake};
  RecordingDisplay display;
  console::Console console{display, keyboard, clocks};
  NoInterpreter interpreter;
  NoPrinter printer;
  program::Program program{console, interpreter, printer};
};

TEST(ClockOnMenu, DateIsNotRewrittenPastMidnight) {
  MenuRig rig({23, 59, 58, 0});
  rig.keyboard.pause(5s);
  rig.run();
  EXPECT_EQ(rig.clocks.wall().day, 5);  // the rig's date has moved on
  EXPECT_EQ(rig.console.screen().row_bytes(1).substr(69, 10), "07-04-1996");
  EXPECT_EQ(rig.console.screen().row_bytes(1).substr(0, 12), " 0:00:03 AM ");
}

TEST(ClockOnMenu, IdleMenuNeverSkipsASecond) {
  MenuRig rig({9, 30, 0, 0});
  rig.keyboard.pause(120s);
  rig.run();
  ASSERT_FALSE(rig.display.clocks.empty());
  std::vector<std::string> expected;
  for (int second = 0; second <= 120; ++second) {
    char text[16];
    std::snprintf(text, sizeof text, " 9:%02d:%02d AM ", 30 + second / 60, second % 60);
    expected.push_back(text);
  }
  // Only the menu's own frames before the first clock drawing show no clock.
  std::vector<std::string> shown;
  for (const std::string& clock : rig.display.clocks)
    if (clock != std::string(12, ' ')) shown.push_back(clock);
  EXPECT_EQ(shown, expected);
}

}  // namespace
