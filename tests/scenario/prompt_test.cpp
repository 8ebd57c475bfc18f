// The line prompt on the test terminal: the screens it leaves, the cursor
// while it waits (what the display showed when the scripted keys ran out),
// the bell, Break, and the redirected input and output.
#include "console/prompt.h"

#include <gtest/gtest.h>

#include <string>

#include "console/failure.h"
#include "support/fake_platform.h"

namespace {

using console::CursorShape;
using console::Key;
using console::prompt_line;
namespace scan = console::scan;
using namespace std::chrono_literals;

// Screen() is the console's own model, shown() the last picture the display was given. Tests that
// stop while the prompt waits read shown(), because the prompt hides the cursor on its way out and
// the model no longer tells how it looked during the wait.
class PromptTest : public testing::Test {
 protected:
  const console::Screen& screen() const { return t.console.screen(); }
  const console::Screen& shown() const { return t.display.shown; }
  // Fills rows 1 to `rows` with "row N"; the cursor is then at the next row.
  void fill_rows(int rows) {
    for (int r = 1; r <= rows; ++r) t.console.put_line("row " + std::to_string(r));
  }
  // Runs the prompt until the scripted keys run out, as it waits for more.
  void run_until_waiting(std::string_view prompt) {
    // The scripted keyboard throws InputEnded once it has no key left, which ends the wait. A
    // prompt that returned an answer instead fails the expectation.
    EXPECT_THROW(prompt_line(t.console, prompt), console::InputEnded);
  }
  // Counts 0 to 9 over and over, so digits(12) is "012345678901". Text that slips by one column
  // across a row boundary then no longer matches, which a run of one letter would hide.
  std::string digits(int count) const {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + i % 10);
    return text;
  }

  support::FakeTerminal t;
};

TEST_F(PromptTest, EnterPromptOnRow24WaitsAfterItWithUnderlineCursor) {
  fill_rows(23);
  run_until_waiting("<ENTER> ");
  EXPECT_EQ(shown().row(), 24);
  // The prompt is 8 characters with its trailing blank, so the cursor waits in column 9. The row's
  // text below lacks that blank because t.row() drops blanks at the end.
  EXPECT_EQ(shown().column(), 9);
  EXPECT_TRUE(shown().cursor_visible());
  EXPECT_EQ(shown().cursor_shape(), CursorShape::underline);
  EXPECT_EQ(t.row(24), "<ENTER>");
}

TEST_F(PromptTest, EnterOnRow24ScrollsTheTextArea) {
  fill_rows(23);
  t.keyboard.type("\r");
  EXPECT_EQ(prompt_line(t.console, "<ENTER> "), "");
  EXPECT_EQ(screen().row(), 24);
  EXPECT_EQ(screen().column(), 1);
  // The line end at Enter starts from the last row, so the screen moves up once: the prompt goes
  // from row 24 to 23 and "row 1" is lost.
  EXPECT_EQ(t.console.scroll_count(), 1u);
  EXPECT_EQ(t.row(1), "row 2");
  EXPECT_EQ(t.row(23), "<ENTER>");
  EXPECT_EQ(t.row(24), "");
  EXPECT_FALSE(screen().cursor_visible());
  EXPECT_FALSE(t.display.shown.cursor_visible());
}

struct TypedCase {
  const char* typed;
  const char* answer;
  const char* echo;  // row 1 afterwards
};
// Going through std::string lets GoogleTest print control bytes such as Esc and backspace as
// escapes instead of sending them to the terminal.
void PrintTo(const TypedCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.typed)); }

// PromptTest is already a testing::Test, so only the parameter interface is added here;
// TestWithParam would bring in a second Test base.
class PromptAnswers : public PromptTest, public testing::WithParamInterface<TypedCase> {};

TEST_P(PromptAnswers, ReturnTheAnswerOfTheTypedLine) {
  const TypedCase& c = GetParam();
  t.keyboard.type(c.typed);
  // The answer and the echo are checked apart because they differ: outer blanks and quotes leave
  // the answer but stay on the screen.
  EXPECT_EQ(prompt_line(t.console, "Q? "), c.answer);
  EXPECT_EQ(t.row(1), c.echo);
  EXPECT_EQ(screen().row(), 2);
  EXPECT_EQ(screen().column(), 1);
}

// An opening quote keeps the blanks after it even when no closing quote follows. In the editing
// rows, two backspaces cut "yes" to "y" before the "o", and two 0x1D bytes move left from the end
// of "abc" so that the X replaces the b.
const TypedCase typed_cases[] = {
    {"y\r", "y", "Q? y"},
    {" y  \r", "y", "Q?  y"},
    {"Y\r", "Y", "Q? Y"},
    {"\"n\"\r", "n", "Q? \"n\""},
    {"\" y\r", " y", "Q? \" y"},
    {"\r", "", "Q?"},
    // Editing reaches the screen: overwrite, delete, and the glyph of a typed control byte.
    {"yes\b\bo\r", "yo", "Q? yo"},
    {"abc\x1d\x1dX\r", "aXc", "Q? aXc"},
    {"no\x01\r", "no\x01", "Q? no\u263a"},
    {"abc\x1b" "ok\r", "ok", "Q? ok"},
};

INSTANTIATE_TEST_SUITE_P(Table, PromptAnswers, testing::ValuesIn(typed_cases));

TEST_F(PromptTest, WaitingKeysAroundAnEditingKeyKeepTheirOrder) {
  t.keyboard.type("ab");
  // The left key puts the cursor on the b, so the c replaces it. If the prompt gathered the c into
  // the group before the left key, the answer would be "abc".
  t.keyboard.press(Key::extended(scan::left));
  t.keyboard.type("c\r");
  EXPECT_EQ(prompt_line(t.console, "Q? "), "ac");
  EXPECT_EQ(t.row(1), "Q? ac");
}

TEST_F(PromptTest, KeysTypedBeforeThePromptAreUsed) {
  t.keyboard.type("yes\r");
  t.console.idle();  // the keys wait in the queue before the prompt appears
  ASSERT_TRUE(t.console.key_waiting());
  EXPECT_EQ(prompt_line(t.console, "Q? "), "yes");
}

TEST_F(PromptTest, AnswerEndingInColumn80MovesTheCursorOnAtOnce) {
  // The prompt takes 6 columns and the 74 bytes take the rest, so the last x lands exactly in
  // column 80.
  t.keyboard.type(std::string(74, 'x'));
  run_until_waiting("Name? ");
  EXPECT_EQ(shown().row(), 2);
  EXPECT_EQ(shown().column(), 1);
}

TEST_F(PromptTest, AnswerEndingInColumn80LeavesAnEmptyRowAfterEnter) {
  t.keyboard.type(std::string(74, 'x') + "\r");
  EXPECT_EQ(prompt_line(t.console, "Name? "), std::string(74, 'x'));
  EXPECT_EQ(t.row(1), "Name? " + std::string(74, 'x'));
  // The cursor had already wrapped to row 2 when Enter came, and the line end goes on from there
  // to row 3. That leaves row 2 empty.
  EXPECT_EQ(t.row(2), "");
  EXPECT_EQ(screen().row(), 3);
  EXPECT_EQ(screen().column(), 1);
}

TEST_F(PromptTest, LineFillingRow24ScrollsBeforeTheNextKey) {
  fill_rows(23);
  // Two columns of prompt and 78 bytes fill the bottom row, so the wrap needs a scroll before any
  // further key arrives.
  t.keyboard.type(std::string(78, 'x'));
  run_until_waiting("> ");
  EXPECT_EQ(t.console.scroll_count(), 1u);
  EXPECT_EQ(t.row(23), "> " + std::string(78, 'x'));
  EXPECT_EQ(shown().row(), 24);
  EXPECT_EQ(shown().column(), 1);
}

TEST_F(PromptTest, LineFillingRow24ScrollsAtOnceAndBackspaceReturns) {
  fill_rows(23);
  t.keyboard.type(std::string(78, 'x'));
  // The backspace starts in row 24 column 1, after the scroll, and has to step back over the row
  // boundary to erase the x in row 23 column 80.
  t.keyboard.type("\b\r");
  EXPECT_EQ(prompt_line(t.console, "> "), std::string(77, 'x'));
  // The 78th byte filled row 24 and scrolled at once; the line now stands
  // on row 23, and Enter's line end from its column 80 needs no scroll.
  EXPECT_EQ(t.console.scroll_count(), 1u);
  EXPECT_EQ(t.row(22), "row 23");
  EXPECT_EQ(t.row(23), "> " + std::string(77, 'x'));
  EXPECT_EQ(t.row(24), "");
  EXPECT_EQ(screen().row(), 24);
  EXPECT_EQ(screen().column(), 1);
}

TEST_F(PromptTest, PromptFromColumn60ContinuesOnTheNextRow) {
  const std::string prompt = "Do you wish to erase the log? ";
  ASSERT_EQ(prompt.size(), 30u);
  // Columns 60 to 80 hold 21 characters, so the prompt breaks after "erase " and its last 9 go to
  // row 6.
  t.console.locate(5, 60);
  t.keyboard.type("y\r");
  EXPECT_EQ(prompt_line(t.console, prompt), "y");
  // The first 21 characters end in a blank, which t.row() does not return, so the expected text is
  // trimmed the same way.
  EXPECT_EQ(t.row(5), support::trim_right(std::string(59, ' ') + prompt.substr(0, 21)));
  EXPECT_EQ(t.row(6), prompt.substr(21) + "y");
  EXPECT_EQ(screen().row(), 7);
}

TEST_F(PromptTest, StayOnLineLeavesTheCursorAfterTheAnswer) {
  t.keyboard.type("y\r");
  EXPECT_EQ(prompt_line(t.console, "Erase? ", true), "y");
  EXPECT_EQ(screen().row(), 1);
  EXPECT_EQ(screen().column(), 9);
  // Text put out next must follow the answer directly, with no line end between.
  t.console.put_text("Z");
  EXPECT_EQ(t.row(1), "Erase? yZ");
}

TEST_F(PromptTest, StayOnLineLeavesTheCursorOnTheEditPosition) {
  t.keyboard.type("abc");
  t.keyboard.press(Key::extended(scan::home));
  t.keyboard.type("\r");
  // Home moves the edit position to the first byte, in column 8 after the 7 of the prompt. Enter
  // still takes the whole line, but with stay_on_line the cursor is left there and not after the
  // c.
  EXPECT_EQ(prompt_line(t.console, "Erase? ", true), "abc");
  EXPECT_EQ(screen().row(), 1);
  EXPECT_EQ(screen().column(), 8);
}

class PromptRefused : public PromptTest, public testing::WithParamInterface<const char*> {};

TEST_P(PromptRefused, RedoFromStartThenThePromptAgain) {
  const std::string refused = GetParam();
  // The second line, "n", is the one that is accepted; without it the repeated prompt would run
  // out of keys.
  t.keyboard.type(refused + "\rn\r");
  EXPECT_EQ(prompt_line(t.console, "Q? "), "n");
  EXPECT_EQ(t.row(1), "Q? " + refused);
  // Enter ends the refused line and one more line end comes before the message, so row 2 stays
  // empty. With stay_on_line Enter writes none and the message stands on row 2.
  EXPECT_EQ(t.row(2), "");
  EXPECT_EQ(t.row(3), "Redo from start");
  EXPECT_EQ(t.row(4), "Q? n");
  EXPECT_EQ(screen().row(), 5);
  EXPECT_EQ(screen().column(), 1);
}

// The three refusals are a comma between two values, text after a closing quote, and a comma
// alone.
INSTANTIATE_TEST_SUITE_P(Table, PromptRefused, testing::Values("y,n", "\"y\"n", ","));

TEST_F(PromptTest, RefusedLineWithStayOnLineHasNoEmptyRow) {
  t.keyboard.type("y,n\rn\r");
  EXPECT_EQ(prompt_line(t.console, "Q? ", true), "n");
  EXPECT_EQ(t.row(2), "Redo from start");
  EXPECT_EQ(t.row(3), "Q? n");
  EXPECT_EQ(screen().row(), 3);
  EXPECT_EQ(screen().column(), 5);
}

TEST_F(PromptTest, The256thByteBeepsAndChangesNothing) {
  t.keyboard.type(std::string(255, 'a'));
  // The b comes later than the 255 bytes typed ahead, so it is refused by itself and cannot take
  // part of the full line with it.
  t.keyboard.type_after(1ms, "b");
  t.keyboard.type_after(1ms, "\r");
  EXPECT_EQ(prompt_line(t.console, "> "), std::string(255, 'a'));
  EXPECT_EQ(t.display.bells, 1);
  // Prompt and answer are 257 characters; three rows hold 240 of them and 17 remain for row 4.
  EXPECT_EQ(t.row(4), std::string(257 - 240, 'a'));
}

TEST_F(PromptTest, WaitingGroupPassingTheLimitIsRefusedWithOneBeep) {
  t.keyboard.type(std::string(250, 'a'));
  t.keyboard.type_after(1ms, "bbbbbbbbbb");  // arrives as one group of 10
  t.keyboard.type_after(1ms, "c\r");
  // The group would make 260 bytes, over the limit of 255. None of it is taken, not even the 5
  // that would fit, and the c after it is accepted as byte 251.
  EXPECT_EQ(prompt_line(t.console, "> "), std::string(250, 'a') + "c");
  EXPECT_EQ(t.display.bells, 1);
}

TEST_F(PromptTest, UpDownPageUpPageDownBeep) {
  for (std::uint8_t code : {scan::up, scan::down, scan::page_up, scan::page_down})
    t.keyboard.press(Key::extended(code));
  t.keyboard.type("\r");
  EXPECT_EQ(prompt_line(t.console, "Q? "), "");
  // With the keys typed ahead the prompt never waited: the bells ring with
  // the next frame.
  t.console.flush();
  EXPECT_EQ(t.display.bells, 4);
  EXPECT_EQ(t.row(1), "Q?");
}

class PromptBreak : public PromptTest, public testing::WithParamInterface<Key> {};

TEST_P(PromptBreak, ThrowsWithTheCursorAtTheEndOfTheTypedLine) {
  t.keyboard.type("abc");
  // Home separates the edit position, column 4, from the end of the line, column 7, so the test
  // can tell which of them Break leaves the cursor at.
  t.keyboard.press(Key::extended(scan::home));
  t.keyboard.press(GetParam());
  t.keyboard.type("more\r");
  // These keys arrive a second later and so are not in the queue that Break empties; the "more"
  // typed ahead is.
  t.keyboard.type_after(1s, "later");
  EXPECT_THROW(prompt_line(t.console, "Q? "), console::Break);
  EXPECT_EQ(t.row(1), "Q? abc");
  EXPECT_EQ(screen().row(), 1);
  EXPECT_EQ(screen().column(), 7);
  EXPECT_FALSE(screen().cursor_visible());
  // The keys that were waiting are gone; later ones still come.
  EXPECT_FALSE(t.console.key_waiting());
  EXPECT_EQ(t.console.wait_key(), Key::character('l'));
}

// Ctrl-C arrives as character 3 and Ctrl-Break as a key of its own, and both must end the prompt
// alike.
INSTANTIATE_TEST_SUITE_P(Keys, PromptBreak, testing::Values(Key::character(3), Key::ctrl_break()));

TEST_F(PromptTest, InsertModeShowsABlockCursor) {
  t.keyboard.type("abc");
  t.keyboard.press(Key::extended(scan::home));
  t.keyboard.press(Key::extended(scan::insert));
  t.keyboard.type("X");
  run_until_waiting("Q? ");
  EXPECT_EQ(t.row(1), "Q? Xabc");
  // The X goes in before the a and the edit position moves past it: 3 columns of prompt, 1 of X,
  // then the cursor in column 5.
  EXPECT_EQ(shown().column(), 5);
  EXPECT_TRUE(shown().cursor_visible());
  EXPECT_EQ(shown().cursor_shape(), CursorShape::block);
}

TEST_F(PromptTest, MovingSwitchesInsertModeAndTheBlockCursorOff) {
  t.keyboard.type("abc");
  t.keyboard.press(Key::extended(scan::insert));
  t.keyboard.press(Key::extended(scan::left));
  run_until_waiting("Q? ");
  // Insert was switched on at the end of the line; the left key then puts the cursor on the c in
  // column 6.
  EXPECT_EQ(shown().column(), 6);
  EXPECT_EQ(shown().cursor_shape(), CursorShape::underline);
}

// A line of 250 bytes from row 21 column 7 after the prompt "Long: " on row
// 23: it fills rows 23 and 24, scrolls twice, and ends on row 24.
class PromptLongLine : public PromptTest {
 protected:
  void SetUp() override {
    // The 22 rows put the prompt on row 23. Prompt and line are 256 characters, three full rows
    // and 16 more, so two of the four rows need a scroll and the prompt ends up on row 21.
    fill_rows(22);
    t.keyboard.type(digits(250));
  }
  void expect_rows_above_scrolled() {
    EXPECT_EQ(t.console.scroll_count(), 2u);
    EXPECT_EQ(t.row(1), "row 3");
    EXPECT_EQ(t.row(20), "row 22");
  }
};

TEST_F(PromptLongLine, SpansRowsAndScrolls) {
  run_until_waiting("Long: ");
  expect_rows_above_scrolled();
  const std::string line = digits(250);
  // The first row has room for 74 bytes after the prompt, the next two take 80 each, and the last
  // 16 leave the cursor in column 17.
  EXPECT_EQ(t.row(21), "Long: " + line.substr(0, 74));
  EXPECT_EQ(t.row(22), line.substr(74, 80));
  EXPECT_EQ(t.row(23), line.substr(154, 80));
  EXPECT_EQ(t.row(24), line.substr(234));
  EXPECT_EQ(shown().row(), 24);
  EXPECT_EQ(shown().column(), 17);
}

TEST_F(PromptLongLine, CursorFollowsTheEditPositionAcrossRows) {
  t.keyboard.press(Key::extended(scan::home));
  t.keyboard.type("X");
  run_until_waiting("Long: ");
  expect_rows_above_scrolled();
  // Outside insert mode the X replaces the first digit, and the rest of the line stays where it
  // was.
  EXPECT_EQ(t.row(21), "Long: X" + digits(74).substr(1));
  EXPECT_EQ(shown().row(), 21);
  EXPECT_EQ(shown().column(), 8);
}

TEST_F(PromptLongLine, InsertingPushesTheRestAcrossRows) {
  t.keyboard.press(Key::extended(scan::home));
  t.keyboard.press(Key::extended(scan::insert));
  t.keyboard.type("XY\r");
  // With the two bytes inserted, prompt and line are 258 characters. That is still four rows, so
  // the count of scrolls below stays at 2.
  EXPECT_EQ(prompt_line(t.console, "Long: "), "XY" + digits(250));
  const std::string line = "XY" + digits(250);
  EXPECT_EQ(t.row(21), "Long: " + line.substr(0, 74));
  EXPECT_EQ(t.row(22), line.substr(74, 80));
  EXPECT_EQ(t.row(23), line.substr(154, 80));
  EXPECT_EQ(t.row(24), line.substr(234));
  EXPECT_EQ(t.console.scroll_count(), 2u);
  // Enter was pressed at position 2, on the prompt's row: the line end goes from there.
  EXPECT_EQ(screen().row(), 22);
  EXPECT_EQ(screen().column(), 1);
}

TEST_F(PromptLongLine, EscBlanksEveryRowTheLineCovered) {
  // Esc empties the line but does not undo the two scrolls, so "ok" is typed after the prompt on
  // row 21 and rows 22 to 24 must be blank.
  t.keyboard.type("\x1b" "ok\r");
  EXPECT_EQ(prompt_line(t.console, "Long: "), "ok");
  expect_rows_above_scrolled();
  EXPECT_EQ(t.row(21), "Long: ok");
  EXPECT_EQ(t.row(22), "");
  EXPECT_EQ(t.row(23), "");
  EXPECT_EQ(t.row(24), "");
  EXPECT_EQ(screen().row(), 22);
}

TEST_F(PromptTest, NoClockTickIsDrawnWhileThePromptWaits) {
  int ticks = 0;
  // The handler writes text as well as counting, so a tick drawn during the wait would also show
  // in row 1.
  t.console.set_tick_handler([&] {
    ++ticks;
    t.console.put_text("TICK");
  });
  // The timer starts from the current time, so ticks fall due during the six seconds the two keys
  // take to arrive.
  t.console.timer().arm(t.console.now());
  t.keyboard.type_after(3s, "y");
  t.keyboard.type_after(3s, "\r");
  EXPECT_EQ(prompt_line(t.console, "Q? "), "y");
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(t.row(1), "Q? y");
  t.console.between_steps();
  EXPECT_EQ(ticks, 1);  // the ticks that fell due meanwhile, merged into one
}

// Redirected standard input: each byte a key.
TEST_F(PromptTest, RedirectedInputIgnoresLineFeeds) {
  t.keyboard.set_stream(true);
  // Ctrl-K is Home and Ctrl-R Ins; a line feed, unlike Ctrl-J at the
  // keyboard, leaves insert mode on.
  t.keyboard.type("a\nb\r\nab\x0b\x12\nX\nY\r\n");
  // Here the line feed between a and b is dropped, and so is the one after the carriage return,
  // which would otherwise come before the next line.
  EXPECT_EQ(prompt_line(t.console, "Q? "), "ab");
  EXPECT_EQ(prompt_line(t.console, "Q? "), "XYab");
  EXPECT_EQ(t.row(1), "Q? ab");
  EXPECT_EQ(t.row(2), "Q? XYab");
}

TEST_F(PromptTest, RedirectedInputEndingIsInputPastEndOfFile) {
  t.keyboard.set_stream(true);
  t.keyboard.type("abc");
  // Caught by hand because the code and the message are both checked; FAIL() covers a prompt that
  // returns.
  try {
    prompt_line(t.console, "Q? ");
    FAIL() << "no failure";
  } catch (const console::Failure& failure) {
    EXPECT_EQ(failure.code(), console::code::input_past_end);
    EXPECT_EQ(failure.message(), "Input past end of file");
  }
  // The cursor is hidden again when the prompt is left by an exception too.
  EXPECT_FALSE(screen().cursor_visible());
}

TEST_F(PromptTest, KeyboardEndingPassesThrough) {
  // The same keys without set_stream: the end of a keyboard stays InputEnded and does not become a
  // Failure.
  t.keyboard.type("abc");
  EXPECT_THROW(prompt_line(t.console, "Q? "), console::InputEnded);
}

// Redirected standard output: the prompt, the line at Enter and the line ends.
struct StreamCase {
  const char* typed;
  bool stay_on_line;
  const char* stream;
};
void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << testing::PrintToString(std::string(c.typed)) << (c.stay_on_line ? " staying on the line" : "");
}

class PromptStreamOutput : public PromptTest, public testing::WithParamInterface<StreamCase> {};

TEST_P(PromptStreamOutput, HoldsPromptLineAndLineEnds) {
  const StreamCase& c = GetParam();
  t.display.set_stream(true);
  t.keyboard.type(c.typed);
  prompt_line(t.console, "Q? ", c.stay_on_line);
  // The stream is compared byte for byte, so unlike t.row() it keeps the prompt's trailing blank,
  // as in "Q? " before a line end.
  EXPECT_EQ(t.display.stream_out, c.stream);
}

const StreamCase stream_cases[] = {
    {"y\r", false, "Q? y\r\n"},
    {"y\r", true, "Q? y"},
    {"\r", false, "Q? \r\n"},
    {"ab\bc\r", false, "Q? ac\r\n"},                 // the editing is not echoed
    {"\xb0\xb0\xb0\r", false, "Q? \xb0\xb0\xb0\r\n"},  // raw code page bytes
    {"y,n\rn\r", false, "Q? y,n\r\n\r\nRedo from start\r\nQ? n\r\n"},
    {"y,n\rn\r", true, "Q? y,n\r\nRedo from start\r\nQ? n"},
};

INSTANTIATE_TEST_SUITE_P(Table, PromptStreamOutput, testing::ValuesIn(stream_cases));

TEST_F(PromptTest, RedirectedOutputAtBreakHoldsTheTypedLine) {
  t.display.set_stream(true);
  t.keyboard.type("ab\x03");
  EXPECT_THROW(prompt_line(t.console, "Q? "), console::Break);
  // The line normally goes to the stream at Enter. Break writes it as well, but with no line end
  // after it.
  EXPECT_EQ(t.display.stream_out, "Q? ab");
}

TEST_F(PromptTest, RedirectedBothWays) {
  t.display.set_stream(true);
  t.keyboard.set_stream(true);
  t.keyboard.type("yes\r\n");
  EXPECT_EQ(prompt_line(t.console, "<ENTER> "), "yes");
  // The line feed after the carriage return adds nothing: the stream holds one line end, the
  // prompt's own.
  EXPECT_EQ(t.display.stream_out, "<ENTER> yes\r\n");
}

}  // namespace
