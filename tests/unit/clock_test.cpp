// The 12-hour clock: its text for a time of day, the timer that marks its
// ticks due once a period, and the delivery of a tick between the steps of
// whatever is on the screen, which must leave the cursor and the colours as
// it found them. Times are on the fake monotonic clock; the wall clock reads
// 09:30:00 at the start unless a test sets it.
#include "menu/clock.h"

#include <gtest/gtest.h>

#include <string>

#include "console/clock_timer.h"
#include "support/fake_platform.h"

namespace {

using console::clock_period;
using console::ClockTimer;
using console::Nanos;
using support::color_runs;
using support::FakeTerminal;
using namespace std::chrono_literals;

// ---------------------------------------------------------------- clock_text

TEST(ClockText, EveryTimeOfTheTable) {
  // The text starts with a blank and the hour is not padded. Hours from 13 on lose 12, so 21 shows
  // as 9 and 24 as 12, while midnight stays 0 instead of becoming 12.
  const struct {
    const char* time;
    const char* clock;
  } cases[] = {
      {"00:00:00", " 0:00:00 AM"},
      {"09:05:07", " 9:05:07 AM"},
      {"10:00:00", " 10:00:00 AM"},
      {"11:59:59", " 11:59:59 AM"},
      {"12:00:00", " 12:00:00 PM"},
      {"12:59:59", " 12:59:59 PM"},
      {"13:00:00", " 1:00:00 PM"},
      {"23:59:59", " 11:59:59 PM"},
      {"00:59:59", " 0:59:59 AM"},
      {"01:00:00", " 1:00:00 AM"},
      {"21:45:30", " 9:45:30 PM"},
      {"24:00:00", " 12:00:00 PM"},  // the last half second before midnight
  };
  for (const auto& c : cases) EXPECT_EQ(menu::clock_text(c.time), c.clock) << c.time;
}

// ---------------------------------------------------------------- ClockTimer

class ClockTimerTest : public ::testing::Test {
 protected:
  // Whether a tick came due by `at`; clears the flag as a delivery would.
  bool due_at(Nanos at) {
    // A tick left pending from before the call counts too, which ArmKeepsAPendingTick relies on.
    // Each call also moves the timer on, so the tests ask in order of time.
    timer.update(at);
    const bool due = timer.tick_pending;
    timer.tick_pending = false;
    return due;
  }

  ClockTimer timer;
  const Nanos t0{5'000'000'000};
};

TEST_F(ClockTimerTest, NothingComesDueBeforeTheFirstArm) {
  EXPECT_FALSE(timer.running);
  EXPECT_FALSE(timer.next_due());
  EXPECT_FALSE(due_at(t0 + 1h));
}

TEST_F(ClockTimerTest, OneTickAPeriod) {
  timer.arm(t0);
  EXPECT_TRUE(timer.running);
  for (int k = 1; k <= 20; ++k) {
    // Due times are counted from t0, so no drift builds up over the twenty periods. A tick is due
    // at the exact instant and not a nanosecond before, and asking again at that instant does not
    // raise it twice.
    EXPECT_EQ(timer.next_due(), t0 + k * clock_period) << k;
    EXPECT_FALSE(due_at(t0 + k * clock_period - 1ns)) << k;
    EXPECT_TRUE(due_at(t0 + k * clock_period)) << k;
    EXPECT_FALSE(due_at(t0 + k * clock_period)) << k;
  }
}

// A PC timer tick lasts about 54.925 ms, so 18 make about 988.7 ms. The bounds are narrow enough
// to catch a tick rounded to 55 ms, which would give 990.
TEST_F(ClockTimerTest, PeriodIsEighteenPcTicks) {
  EXPECT_EQ(clock_period, 18 * console::pc_tick);
  EXPECT_GT(clock_period, 988ms);
  EXPECT_LT(clock_period, 989ms);
}

TEST_F(ClockTimerTest, TicksThatCameDueMeanwhileMergeIntoOne) {
  timer.arm(t0);
  // Five due times have passed and the sixth is half a period away. The flag holds no count, so
  // clearing it once drops all five.
  const Nanos late = t0 + 5 * clock_period + clock_period / 2;
  timer.update(late);
  EXPECT_TRUE(timer.tick_pending);
  timer.update(late);
  timer.tick_pending = false;
  EXPECT_FALSE(due_at(late));
  // The countdown goes on in step: the next tick at the next whole period.
  EXPECT_EQ(timer.next_due(), t0 + 6 * clock_period);
  EXPECT_FALSE(due_at(t0 + 6 * clock_period - 1ns));
  EXPECT_TRUE(due_at(t0 + 6 * clock_period));
}

TEST_F(ClockTimerTest, ArmRestartsTheCountdown) {
  timer.arm(t0);
  const Nanos again = t0 + 700ms;
  timer.arm(again);
  // The first deadline, about 989 ms after t0, passes without a tick, because arming again at 700
  // ms moved it to about 1689 ms.
  EXPECT_FALSE(due_at(t0 + clock_period));
  EXPECT_FALSE(due_at(again + clock_period - 1ns));
  EXPECT_TRUE(due_at(again + clock_period));
}

TEST_F(ClockTimerTest, ArmKeepsAPendingTick) {
  timer.arm(t0);
  timer.update(t0 + clock_period);
  ASSERT_TRUE(timer.tick_pending);
  const Nanos again = t0 + clock_period + 300ms;
  // Arming starts a full new period but leaves the flag alone, so a tick that was due and not yet
  // delivered is not lost.
  timer.arm(again);
  EXPECT_TRUE(timer.tick_pending);
  EXPECT_TRUE(timer.running);
  EXPECT_TRUE(due_at(again));  // the one kept
  EXPECT_FALSE(due_at(again + clock_period - 1ns));
  EXPECT_TRUE(due_at(again + clock_period));
}

TEST_F(ClockTimerTest, FreezeAndThawKeepTheRemainder) {
  timer.arm(t0);
  timer.freeze(t0 + 300ms);
  EXPECT_FALSE(timer.next_due());
  EXPECT_FALSE(due_at(t0 + 1h));
  const Nanos back = t0 + 1h;
  timer.thaw(back);
  // Frozen 300 ms into a period of about 989 ms, the timer has some 689 ms left, and the hour away
  // does not count. The remainder is used once; after it whole periods follow.
  const Nanos rest = clock_period - 300ms;
  EXPECT_EQ(timer.next_due(), back + rest);
  EXPECT_FALSE(due_at(back + rest - 1ns));
  EXPECT_TRUE(due_at(back + rest));
  EXPECT_FALSE(due_at(back + rest + clock_period - 1ns));
  EXPECT_TRUE(due_at(back + rest + clock_period));
}

TEST_F(ClockTimerTest, FreezeAfterATickCameDueKeepsItPending) {
  timer.arm(t0);
  // No update() ran after the due time, so it is freeze() itself that finds the tick. The 100 ms
  // already spent of the next period are taken off after the thaw.
  timer.freeze(t0 + clock_period + 100ms);
  EXPECT_TRUE(timer.tick_pending);
  timer.tick_pending = false;
  const Nanos back = t0 + 10min;
  timer.thaw(back);
  EXPECT_FALSE(due_at(back + clock_period - 100ms - 1ns));
  EXPECT_TRUE(due_at(back + clock_period - 100ms));
}

// ---------------------------------------------------------------- delivery on a Console

class ClockDelivery : public ::testing::Test {
 protected:
  ClockDelivery() {
    // The handler counts its calls, so a test can tell one delivery from several that would draw
    // the same text. The timer is armed here, which makes an advance of one clock_period land
    // exactly on the first tick.
    t.console.set_tick_handler([this] {
      ++deliveries;
      menu::deliver_tick(t.console);
    });
    menu::arm_clock(t.console);
  }
  std::string clock_cells() const { return t.console.screen().row_bytes(1).substr(0, 12); }
  // A cell's colours take two characters, foreground then background, so twelve cells take 24.
  std::string clock_colors() const { return t.colors(1).substr(0, 24); }

  FakeTerminal t;
  int deliveries = 0;
};

TEST_F(ClockDelivery, TickMidRowPutsCursorAndColoursBack) {
  t.console.locate(10, 37);
  t.console.set_color(20, 3);
  t.clocks.advance(clock_period);
  t.console.put_text("ab");
  EXPECT_EQ(deliveries, 1);
  // One period brings the wall clock to about 09:30:00.989, which shows as 9:30:01 because the
  // time is rounded to the nearest second.
  EXPECT_EQ(clock_cells(), " 9:30:01 AM ");
  EXPECT_EQ(clock_colors(), color_runs({{12, "10"}}));
  EXPECT_EQ(t.console.screen().row_bytes(1).substr(12), std::string(68, ' '));
  EXPECT_EQ(t.console.screen().row_bytes(10).substr(36, 3), "ab ");
  // Colours above 9 are written as letters, a for 10 and so on, which makes foreground 20 a k.
  EXPECT_EQ(support::cell_colors(t.console.screen(), 10, 37), "k3");
  EXPECT_EQ(support::cell_colors(t.console.screen(), 10, 38), "k3");
  EXPECT_EQ(t.console.foreground(), 20);
  EXPECT_EQ(t.console.background(), 3);
  EXPECT_EQ(t.console.cursor_row(), 10);
  EXPECT_EQ(t.console.cursor_column(), 39);
  EXPECT_EQ(t.console.screen().row_bytes(2), std::string(80, ' '));
}

TEST_F(ClockDelivery, TickKeepsABackgroundAboveSevenAsSet) {
  t.console.set_color(14, 12, 2);
  t.clocks.advance(clock_period);
  t.console.between_steps();
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(t.console.foreground(), 14);
  // The background must come back as 12, not as 4, its low three bits.
  EXPECT_EQ(t.console.background(), 12);
  EXPECT_EQ(t.console.border(), 2);
}

TEST_F(ClockDelivery, TickInThePendingWrapResumesOnTheNextRow) {
  t.console.locate(10, 1);
  t.console.put_text(std::string(80, 'x'));
  t.clocks.advance(clock_period);
  // The full row leaves the wrap pending. Drawing the clock moves the cursor away, and if the wrap
  // were lost on the way back, y would replace the last x.
  t.console.put_text("y");
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(t.console.screen().row_bytes(10), std::string(80, 'x'));
  EXPECT_EQ(t.console.screen().row_bytes(11).substr(0, 2), "y ");
}

TEST_F(ClockDelivery, ClockOverwritesOnlyColumnsOneToTwelve) {
  t.console.locate(1, 1);
  t.console.put_text(std::string(80, 'Z'));
  t.console.locate(5, 5);
  t.clocks.advance(clock_period);
  t.console.between_steps();
  // The clock's text has eleven characters here and a blank fills the twelfth cell. Without it,
  // going from 12:59:59 to 1:00:00 would leave the old last letter standing.
  EXPECT_EQ(t.console.screen().row_bytes(1), " 9:30:01 AM " + std::string(68, 'Z'));
  EXPECT_EQ(t.colors(1), color_runs({{12, "10"}, {68, "70"}}));
  EXPECT_EQ(t.console.screen().row(), 5);
  EXPECT_EQ(t.console.screen().column(), 5);
}

TEST_F(ClockDelivery, DrawClockLeavesBlueOnBlackAndTheCursorWhereItWas) {
  t.console.set_color(14, 12);
  t.console.locate(17, 61);
  menu::draw_clock(t.console);
  EXPECT_EQ(clock_cells(), " 9:30:00 AM ");
  // Called directly, draw_clock() puts back the cursor but leaves its own colours set; it is
  // deliver_tick() that restores those.
  EXPECT_EQ(t.console.foreground(), 1);
  EXPECT_EQ(t.console.background(), 0);
  EXPECT_EQ(t.console.screen().row(), 17);
  EXPECT_EQ(t.console.screen().column(), 61);
}

// The saved cursor is the cell the next character goes to: no scroll.
TEST_F(ClockDelivery, TickWithAPendingWrapOnRow24ScrollsNothing) {
  t.console.locate(24, 71);
  // Ten characters from column 71 end exactly at column 80 and leave a wrap pending. After the
  // tick the cursor is at column 1 of the same row, with the text still in place.
  t.console.put_text("0123456789");
  t.clocks.advance(clock_period);
  t.console.between_steps();
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(t.console.screen().row_bytes(24).substr(70), "0123456789");
  EXPECT_EQ(clock_cells(), " 9:30:01 AM ");
  EXPECT_EQ(t.console.screen().row(), 24);
  EXPECT_EQ(t.console.screen().column(), 1);
  EXPECT_EQ(t.console.scroll_count(), 0u);
}

TEST_F(ClockDelivery, NothingDrawnWhenNoTickIsDue) {
  t.clocks.advance(clock_period - 1ns);
  const console::Screen before = t.console.screen();
  t.console.put_text("");
  // This direct call bypasses the handler and its count, so only the comparison of the screens
  // shows that it drew nothing without a pending tick.
  menu::deliver_tick(t.console);
  EXPECT_EQ(deliveries, 0);
  EXPECT_EQ(t.console.screen(), before);
}

TEST_F(ClockDelivery, MissedTicksAreDeliveredOnce) {
  t.console.locate(3, 3);
  t.clocks.advance(5 * clock_period);
  t.console.put_text("a");
  t.console.put_text("b");
  t.console.locate(4, 4);
  EXPECT_EQ(deliveries, 1);
  // Five periods are about 4.94 s, so the single delivery shows the current time, not that of the
  // first tick missed.
  EXPECT_EQ(clock_cells(), " 9:30:05 AM ");
}

TEST_F(ClockDelivery, NoTickWhileAHoldIsAliveThenOnce) {
  t.console.locate(5, 5);
  const std::string before = clock_cells();
  {
    const console::Console::TickHold hold(t.console);
    t.clocks.advance(3 * clock_period);
    t.console.put_text("a");
    t.console.set_color(4, 0);
    t.console.put_line("b");
    t.console.between_steps();
    EXPECT_EQ(deliveries, 0);
    EXPECT_EQ(clock_cells(), before);
    // A hold delays the delivery but not the timer: the tick is marked as due and waits for the
    // first step after the hold.
    EXPECT_TRUE(t.console.timer().tick_pending);
  }
  // The extra 100 ms stay short of a fourth period, so c delivers the kept tick and d finds none.
  t.clocks.advance(100ms);
  t.console.put_text("c");
  t.console.put_text("d");
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(clock_cells(), " 9:30:03 AM ");
  EXPECT_EQ(t.console.screen().row_bytes(6).substr(0, 3), "cd ");
  EXPECT_EQ(support::cell_colors(t.console.screen(), 6, 1), "40");
}

TEST_F(ClockDelivery, NestedHoldsHoldUntilTheLastEnds) {
  {
    const console::Console::TickHold outer(t.console);
    {
      const console::Console::TickHold inner(t.console);
      t.clocks.advance(clock_period);
    }
    // The tick came due under both holds, and the end of the inner one must not release it while
    // the outer is alive.
    t.console.put_text("a");
    EXPECT_EQ(deliveries, 0);
  }
  t.console.put_text("b");
  EXPECT_EQ(deliveries, 1);
}

}  // namespace
