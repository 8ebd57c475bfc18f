// run_command: the 124-character limit, the start errors, the screen
// handed over and taken back, and the clock standing still meanwhile.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "console/command.h"
#include "console/failure.h"
#include "support/fake_platform.h"

namespace {

using console::Failure;
using namespace std::chrono_literals;

// An interpreter that records its command lines; running takes `takes` of
// the fake clock's time and ends with `error`.
class RecordingInterpreter : public console::Interpreter {
 public:
  explicit RecordingInterpreter(support::FakeClocks& clocks) : clocks_(clocks) {}
  console::RunOutcome run(std::string_view line, bool hand_printer) override {
    lines.emplace_back(line);
    printer_handed.push_back(hand_printer);
    clocks_.advance(takes);
    console::RunOutcome outcome;
    outcome.end = error != 0 ? console::RunOutcome::End::not_started : end;
    outcome.error = error;
    outcome.bundled = bundled;
    return outcome;
  }
  std::vector<std::string> lines;
  std::vector<bool> printer_handed;
  console::Nanos takes{0};
  int error = 0;
  console::RunOutcome::End end = console::RunOutcome::End::completed;
  bool bundled = false;

 private:
  support::FakeClocks& clocks_;
};

class RunCommand : public ::testing::Test {
 protected:
  support::FakeTerminal t;
  RecordingInterpreter interpreter{t.clocks};
};

TEST_F(RunCommand, LineOf124RunsAnd125FailsWithNothingRun) {
  console::run_command(t.console, interpreter, std::string(124, 'a'));
  EXPECT_EQ(interpreter.lines.size(), 1u);
  try {
    console::run_command(t.console, interpreter, std::string(125, 'a'));
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), console::code::illegal_function_call);
  }
  EXPECT_EQ(interpreter.lines.size(), 1u);
  EXPECT_EQ(t.display.releases, 1);
}

TEST_F(RunCommand, StartErrorsBecomeFailures) {
  const struct {
    int error;
    int code;
  } cases[] = {{ENOENT, console::code::illegal_function_call}, {EACCES, console::code::illegal_function_call},
               {ENOEXEC, console::code::illegal_function_call}, {ENOMEM, console::code::out_of_memory},
               {EAGAIN, console::code::out_of_memory}, {E2BIG, console::code::out_of_memory}};
  for (const auto& c : cases) {
    interpreter.error = c.error;
    try {
      console::run_command(t.console, interpreter, "cls");
      ADD_FAILURE() << "no failure for errno " << c.error;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code(), c.code) << "errno " << c.error;
    }
    // The screen is taken back whatever happened.
    EXPECT_FALSE(t.console.screen().cursor_visible());
  }
}

TEST_F(RunCommand, ScreenReleasedWithCursorAndReclaimedWhereTheInterpreterLeftIt) {
  t.console.locate(7, 33);
  t.display.reclaim_position = {12, 5};
  console::run_command(t.console, interpreter, "cls");
  EXPECT_TRUE(t.display.released_cursor_visible);
  EXPECT_EQ(t.console.cursor_row(), 12);
  EXPECT_EQ(t.console.cursor_column(), 5);
  EXPECT_FALSE(t.console.screen().cursor_visible());
}

TEST_F(RunCommand, CursorLeftOnRow25ScrollsToRow24) {
  t.display.reclaim_position = {25, 40};
  const auto scrolls = t.console.scroll_count();
  console::run_command(t.console, interpreter, "cls");
  EXPECT_EQ(t.console.cursor_row(), 24);
  EXPECT_EQ(t.console.cursor_column(), 1);
  EXPECT_EQ(t.console.scroll_count(), scrolls + 1);
}

TEST_F(RunCommand, KeysTypedMeanwhileStayInOrder) {
  t.keyboard.type("a");
  ASSERT_TRUE(t.console.key_waiting());  // typed before the run
  t.display.typed_during_release = {console::Key::character('b'), console::Key::character('c')};
  console::run_command(t.console, interpreter, "cls");
  std::string keys;
  for (std::string k = t.console.poll_key(); !k.empty(); k = t.console.poll_key()) keys += k;
  EXPECT_EQ(keys, "abc");
}

TEST_F(RunCommand, ClockCountdownStandsStillWhileTheInterpreterRuns) {
  console::ClockTimer& timer = t.console.timer();
  timer.arm(t.clocks.monotonic());
  t.clocks.advance(400ms);
  interpreter.takes = 10s;
  console::run_command(t.console, interpreter, "cls");
  EXPECT_FALSE(timer.tick_pending);
  // The remainder before the run is what is left after it.
  ASSERT_TRUE(timer.next_due());
  EXPECT_EQ(*timer.next_due() - t.clocks.monotonic(), console::clock_period - 400ms);
}

}  // namespace

namespace {

// What the screen is after a run depends on how it went; only a "cls" that
// ran to its end is taken as having cleared it.
class AfterTheRun : public RunCommand {
 protected:
  void SetUp() override {
    t.console.set_color(14, 4);
    t.console.locate(3, 10);
    t.console.put_text("before the run");
    t.console.flush();
    t.display.reclaim_position = {7, 12};
  }
  std::string row3() const { return support::trim_right(t.row(3)); }
};

TEST_F(AfterTheRun, RunThatNeverStartedLeavesTheScreenAsItWas) {
  interpreter.error = ENOENT;
  const console::Screen before = t.console.screen();
  EXPECT_THROW(console::run_command(t.console, interpreter, "cls"), Failure);
  EXPECT_EQ(t.display.last_aftermath, console::Aftermath::unchanged);
  EXPECT_EQ(t.console.screen(), before);
  EXPECT_EQ(t.console.cursor_row(), 3);
  EXPECT_EQ(t.console.cursor_column(), 24);
}

TEST_F(AfterTheRun, ClsThatRanToItsEndClearedTheScreenIn7On0) {
  const struct {
    bool bundled;
    console::Aftermath aftermath;
  } cases[] = {{true, console::Aftermath::known_clear}, {false, console::Aftermath::cleared}};
  for (const auto& c : cases) {
    SetUp();
    interpreter.bundled = c.bundled;
    console::run_command(t.console, interpreter, "CLS");
    EXPECT_EQ(t.display.last_aftermath, c.aftermath);
    EXPECT_EQ(row3(), "");
    EXPECT_EQ(t.colors(3), support::color_runs({{80, "70"}}));
    EXPECT_EQ(t.console.cursor_row(), 7);
  }
}

TEST_F(AfterTheRun, FailedInterruptedOrOtherRunsLeaveWhatTheTerminalShows) {
  const struct {
    const char* line;
    console::RunOutcome::End end;
  } cases[] = {
      {"cls", console::RunOutcome::End::failed},                     // an error, or interrupted
      {"COPY CALLERS.LOG PRN:", console::RunOutcome::End::completed},  // does not clear
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SetUp();
    interpreter.end = c.end;
    console::run_command(t.console, interpreter, c.line);
    EXPECT_EQ(t.display.last_aftermath, console::Aftermath::unknown);
    // Every cell is what the other program left, until the system writes it.
    for (int r = 1; r <= console::screen_rows; ++r) EXPECT_EQ(t.colors(r), std::string(160, '.')) << "row " << r;
    t.console.put_text("x");
    EXPECT_EQ(support::cell_colors(t.console.screen(), 7, 12), "e4");
    EXPECT_EQ(support::cell_colors(t.console.screen(), 7, 13), "..");
  }
}

// Left on row 25, the cursor takes a line end: the text area scrolls and
// row 25 keeps what the other program wrote there.
TEST_F(AfterTheRun, CursorLeftOnRow25AfterAFailedRunScrollsOnlyTheTextArea) {
  interpreter.end = console::RunOutcome::End::failed;
  t.display.reclaim_position = {25, 30};
  console::run_command(t.console, interpreter, "cls");
  EXPECT_EQ(t.console.cursor_row(), 24);
  EXPECT_EQ(t.colors(25), std::string(160, '.'));
  EXPECT_EQ(t.colors(24), support::color_runs({{80, "e4"}}));  // the new row, blank in the colours
  EXPECT_EQ(t.colors(23), std::string(160, '.'));
}

TEST_F(RunCommand, OnlyAPrintCommandHandsThePrinter) {
  console::run_command(t.console, interpreter, "cls");
  console::run_command(t.console, interpreter, "COPY CALLERS.LOG PRN:", /*hand_printer=*/true);
  EXPECT_EQ(interpreter.printer_handed, (std::vector<bool>{false, true}));
}

}  // namespace
