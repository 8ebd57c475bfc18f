// The Console's keyboard, bell and pause on the test platform, and its
// output when the standard output is redirected. Times are measured on the
// fake monotonic clock, which moves only while the Console waits.
#include <gtest/gtest.h>

#include <string>

#include "console/clock_timer.h"
#include "console/key.h"
#include "support/fake_platform.h"

namespace {

using console::Key;
using console::pc_tick;
using support::FakeTerminal;
using namespace std::chrono_literals;

// GoogleTest builds a new fixture for each test, so every test begins with its own terminal, an
// empty script and elapsed() at zero.
class ConsoleOpsTest : public ::testing::Test {
 protected:
  console::Nanos elapsed() { return t.clocks.monotonic() - start; }

  FakeTerminal t;
  // Must stay below t: members are initialised in declaration order, and this one reads t's clock.
  console::Nanos start = t.clocks.monotonic();
};

// ---------------------------------------------------------------- poll_key

TEST_F(ConsoleOpsTest, PollKeyOnAnEmptyQueueReturnsAtOnce) {
  t.keyboard.press_after(1s, Key::character('a'));  // not pressed yet
  EXPECT_EQ(t.console.poll_key(), "");
  // The wait count shows that poll_key did not block; an empty result alone would not tell that
  // from a wait that gave up.
  EXPECT_EQ(t.keyboard.waits(), 0);
  EXPECT_EQ(elapsed(), 0ns);
  t.clocks.advance(1s);
  EXPECT_EQ(t.console.poll_key(), "a");
  EXPECT_EQ(t.keyboard.waits(), 0);
}

TEST_F(ConsoleOpsTest, PollKeyWithNothingScriptedReturnsEmpty) {
  EXPECT_EQ(t.console.poll_key(), "");
  EXPECT_EQ(t.keyboard.waits(), 0);
}

// An extended key reads as two bytes, a zero and then its scan code. Those texts are built with an
// explicit length of 2, because a literal taken as a C string would end at the leading zero and
// come out empty.
TEST_F(ConsoleOpsTest, PollKeyTexts) {
  const struct {
    Key key;
    std::string text;
  } cases[] = {
      {Key::character('a'), "a"},
      {Key::character('A'), "A"},
      {Key::character(13), "\r"},
      {Key::character(27), "\x1b"},
      {Key::character(8), "\b"},
      {Key::character(9), "\t"},
      {Key::character(3), "\x03"},  // Ctrl-C is a key like any other
      {Key::character(255), "\xff"},
      {Key::extended(console::scan::up), std::string("\0\x48", 2)},
      {Key::extended(console::scan::down), std::string("\0\x50", 2)},
      {Key::extended(console::scan::f1), std::string("\0\x3b", 2)},
  };
  // All keys are queued before the first poll, so the loop below also checks that one poll takes
  // one key, in the order pressed.
  for (const auto& c : cases) t.keyboard.press(c.key);
  for (const auto& c : cases) EXPECT_EQ(t.console.poll_key(), c.text);
  EXPECT_EQ(t.console.poll_key(), "");
}

TEST_F(ConsoleOpsTest, CtrlBreakIsNeverReported) {
  t.keyboard.press(Key::ctrl_break());
  EXPECT_EQ(t.console.poll_key(), "");
  // The second poll shows that the break was discarded, not held back for a later call.
  EXPECT_EQ(t.console.poll_key(), "");
}

TEST_F(ConsoleOpsTest, CtrlBreakIsDroppedAndTheNextKeyTaken) {
  t.keyboard.press(Key::ctrl_break());
  t.keyboard.press(Key::ctrl_break());
  t.keyboard.type("q");
  EXPECT_EQ(t.console.poll_key(), "q");
  EXPECT_EQ(t.console.poll_key(), "");
}

// The break ended a pause and is still queued; the next key came in after it.
TEST_F(ConsoleOpsTest, CtrlBreakLeftFromAPauseIsDroppedAndTheKeyPressedSinceTaken) {
  t.keyboard.press_after(1s, Key::ctrl_break());
  t.keyboard.press_after(1s, Key::character('q'));
  // The break stops this pause at 1 s but stays in the queue; the advance below brings the clock
  // to 3 s, and one poll must then skip the break and return the key.
  t.console.pause_seconds(3);
  EXPECT_EQ(elapsed(), 1s);
  t.clocks.advance(2s);  // 'q' has been pressed by now
  EXPECT_EQ(t.console.poll_key(), "q");
}

// ---------------------------------------------------------------- pause_seconds

TEST_F(ConsoleOpsTest, PauseWithNoKeyLastsItsPcTicks) {
  // For 3 seconds: 54 + 0.6 = 54.6, so 55 ticks. For 8: 144 + 1.6 = 145.6, so 146. For 2: 36 + 0.4
  // = 36.4, so 36.
  const struct {
    int seconds;
    long ticks;  // 18 n + n / 5 rounded
  } cases[] = {{1, 18}, {2, 36}, {3, 55}, {5, 91}, {8, 146}, {10, 182}};
  for (const auto& c : cases) {
    FakeTerminal term;
    // An hour without a key outlasts the longest case, so only the pause's own limit can end it.
    term.keyboard.pause(1h);
    const console::Nanos begin = term.clocks.monotonic();
    term.console.pause_seconds(c.seconds);
    EXPECT_EQ(term.clocks.monotonic() - begin, c.ticks * pc_tick) << c.seconds << " s";
  }
}

TEST_F(ConsoleOpsTest, PauseEndsWhenAKeyIsPressedAndTheKeyStaysQueued) {
  t.keyboard.press_after(1s, Key::character('k'));
  t.keyboard.pause(1h);
  t.console.pause_seconds(3);
  EXPECT_EQ(elapsed(), 1s);
  // The key that ended the pause was only noticed, not consumed: the first poll returns it and the
  // second finds nothing.
  EXPECT_EQ(t.console.poll_key(), "k");
  EXPECT_EQ(t.console.poll_key(), "");
}

TEST_F(ConsoleOpsTest, PauseEndsOnAnExtendedKeyToo) {
  t.keyboard.press_after(2s, Key::extended(console::scan::f1));
  t.keyboard.pause(1h);
  t.console.pause_seconds(3);
  EXPECT_EQ(elapsed(), 2s);
  EXPECT_EQ(t.console.poll_key(), std::string("\0\x3b", 2));
}

// Keys typed ahead, before the pause began, do not shorten it.
TEST_F(ConsoleOpsTest, PauseIsNotEndedByAKeyTypedBeforeIt) {
  t.keyboard.type("w");
  t.keyboard.pause(1h);
  t.console.pause_seconds(3);
  EXPECT_EQ(elapsed(), 55 * pc_tick);
  EXPECT_EQ(t.console.poll_key(), "w");
}

TEST_F(ConsoleOpsTest, PauseIsNotEndedByAKeyAlreadyGathered) {
  t.keyboard.type("w");
  t.keyboard.pause(1h);
  // This call makes the Console take the key in before the pause; in the test above it is still
  // with the keyboard when the pause begins.
  ASSERT_TRUE(t.console.key_waiting());
  t.console.pause_seconds(3);
  EXPECT_EQ(elapsed(), 55 * pc_tick);
  EXPECT_EQ(t.console.poll_key(), "w");
}

TEST_F(ConsoleOpsTest, PauseWithAKeyWaitingStillEndsOnANewOne) {
  t.keyboard.type("w");
  t.keyboard.press_after(2s, Key::character('n'));
  t.keyboard.pause(1h);
  t.console.pause_seconds(3);
  // Two seconds rules out both mistakes: ending at once because of the waiting "w", and running
  // the full 55 ticks because a key was already queued.
  EXPECT_EQ(elapsed(), 2s);
  EXPECT_EQ(t.console.poll_key(), "w");
  EXPECT_EQ(t.console.poll_key(), "n");
}

TEST_F(ConsoleOpsTest, PauseEndsAtTheArmedClocksNextTick) {
  t.console.timer().arm(t.clocks.monotonic());
  t.clocks.advance(300ms);
  t.keyboard.pause(1h);
  t.console.pause_seconds(3);
  // Elapsed time counts from the arming, so the 300 ms advance is included and the pause itself
  // lasts clock_period - 300ms.
  EXPECT_EQ(elapsed(), console::clock_period);
  // The tick is marked due, not drawn: the pause has no handler to call.
  t.console.timer().update(t.clocks.monotonic());
  EXPECT_TRUE(t.console.timer().tick_pending);
}

// Armed at 0, the timer is at clock_period + 100ms when the pause starts. The first tick is
// already pending and must not end the pause; the next falls at twice clock_period, which leaves
// clock_period - 100ms.
TEST_F(ConsoleOpsTest, PauseWithATickAlreadyPendingEndsAtTheNextOne) {
  console::ClockTimer& timer = t.console.timer();
  timer.arm(t.clocks.monotonic());
  t.clocks.advance(console::clock_period + 100ms);
  timer.update(t.clocks.monotonic());
  ASSERT_TRUE(timer.tick_pending);
  const console::Nanos begin = t.clocks.monotonic();
  t.keyboard.pause(1h);
  t.console.pause_seconds(3);
  EXPECT_EQ(t.clocks.monotonic() - begin, console::clock_period - 100ms);
}

TEST_F(ConsoleOpsTest, PauseWhileTheClockIsFrozenLastsItsTicks) {
  console::ClockTimer& timer = t.console.timer();
  timer.arm(t.clocks.monotonic());
  // An armed timer would cut the pause short at its next tick, as above; once frozen it must not,
  // so the full 55 ticks pass.
  timer.freeze(t.clocks.monotonic());
  t.keyboard.pause(1h);
  t.console.pause_seconds(3);
  EXPECT_EQ(elapsed(), 55 * pc_tick);
}

// ---------------------------------------------------------------- bell

TEST_F(ConsoleOpsTest, BeepRingsOnceAndWritesNothing) {
  t.console.locate(4, 9);
  // A copy, not a reference: a reference would compare the screen with itself and could never
  // differ.
  const console::Screen before = t.console.screen();
  t.console.beep();
  EXPECT_EQ(t.display.bells, 1);
  EXPECT_EQ(t.console.screen(), before);
  t.console.beep();
  EXPECT_EQ(t.display.bells, 2);
}

// ---------------------------------------------------------------- redirected output

class ConsoleOpsStream : public ::testing::Test {
 protected:
  // Redirection is set before the test body runs, so no output goes out in screen mode first.
  ConsoleOpsStream() { t.display.set_stream(true); }
  FakeTerminal t;
};

// Bytes 13 and 10 are converted one by one, not as a pair, so "a\r\nb" yields two line ends.
// put_line adds one more after its text, even when the text is empty.
TEST_F(ConsoleOpsStream, LineEndsAndBytes10And13BecomeCrLf) {
  const struct {
    const char* text;
    bool line;
    std::string out;
  } cases[] = {
      {"abc", false, "abc"},
      {"abc", true, "abc\r\n"},
      {"", true, "\r\n"},
      {"a\nb", false, "a\r\nb"},
      {"a\rb", false, "a\r\nb"},
      {"a\r\nb", false, "a\r\n\r\nb"},
      {"\x01\x08\x1b\xb3\xff", false, "\x01\x08\x1b\xb3\xff"},  // other bytes unchanged
      {"\t|", false, "\t|"},
  };
  for (const auto& c : cases) {
    // stream_out accumulates, so each case needs a terminal of its own.
    FakeTerminal term;
    term.display.set_stream(true);
    if (c.line)
      term.console.put_line(c.text);
    else
      term.console.put_text(c.text);
    EXPECT_EQ(term.display.stream_out, c.out) << '"' << c.text << '"';
  }
}

TEST_F(ConsoleOpsStream, TextLongerThanTheRowStaysOneLine) {
  const std::string long_text(200, 'x');
  t.console.put_line(long_text);
  // Exactly 80 characters fill a screen row; the stream must still get a single line end here,
  // with no blank line before "z".
  t.console.put_line(std::string(80, 'y'));
  t.console.put_line("z");
  EXPECT_EQ(t.display.stream_out, long_text + "\r\n" + std::string(80, 'y') + "\r\nz\r\n");
}

// On the screen the second text begins on the next row; the stream has no line end for it.
TEST_F(ConsoleOpsStream, TextMovedToTheNextRowStaysOnItsLine) {
  // 79 characters leave one free column, too few for "abc". The empty put_line below supplies the
  // only line end expected.
  t.console.put_text(std::string(79, 'p'));
  t.console.put_text("abc");
  t.console.put_line("");
  EXPECT_EQ(t.display.stream_out, std::string(79, 'p') + "abc\r\n");
}

TEST_F(ConsoleOpsStream, ClearsMovesAndColoursSendNothing) {
  t.console.put_text("a");
  t.console.clear_screen();
  t.console.locate(12, 40);
  t.console.set_color(14, 12);
  t.console.put_text("b");
  // The "b" follows the "a" directly, although on the screen it would stand at row 12, column 40.
  EXPECT_EQ(t.display.stream_out, "ab");
}

TEST_F(ConsoleOpsStream, BellByteGoesToTheStream) {
  // The literal is split because a hex escape takes in every hex digit after it, and "b" is one:
  // unsplit, it would read as \x07b.
  t.console.put_text(
      "a\x07"
      "b");
  EXPECT_EQ(t.display.stream_out,
            "a\x07"
            "b");
}

}  // namespace
