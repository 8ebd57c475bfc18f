// The screen model through the Console: how each byte acts, where put_text
// and put_line start and end, scrolling of the text area (rows 1-24, never
// row 25), colours, and the refused colour and cursor values. Rows and
// columns count from 1; a raw column of 81 is the pending-wrap state.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/failure.h"
#include "support/fake_platform.h"

namespace {

using support::color_runs;
using support::FakeTerminal;

// GoogleTest builds a new fixture for each TEST_F, so every test starts from its own terminal.
// Tests that skip locate rely on that terminal starting at row 1, column 1. Tests driven by a
// table build a local FakeTerminal per case instead, so that one case's cells, colours and cursor
// cannot leak into the next.
class ScreenTest : public ::testing::Test {
 protected:
  const console::Screen& screen() const { return t.console.screen(); }
  const console::Cell& cell(int row, int column) const { return screen().at(row, column); }
  // The raw cursor: column 81 while a wrap is pending.
  std::pair<int, int> raw_cursor() const { return {screen().row(), screen().column()}; }
  // This is the cursor as the console reports it, with a pending wrap already resolved: raw (5,
  // 81) reads here as (6, 1). Use raw_cursor() where a test must tell a pending wrap from a cursor
  // really standing on the next row.
  std::pair<int, int> reported_cursor() const {
    return {t.console.cursor_row(), t.console.cursor_column()};
  }
  // Every row holds its own letter ('A' on row 1 ... 'Y' on row 25), all 80 columns.
  void fill_rows() {
    // The locate before each row is needed because 80 bytes leave a wrap pending, and locate drops
    // it. The last row leaves the raw cursor at (25, 81), so a test must locate before it writes,
    // or its first byte scrolls the letters up.
    for (int r = 1; r <= console::screen_rows; ++r) {
      t.console.locate(r, 1);
      t.console.put_text(std::string(80, static_cast<char>('A' + r - 1)));
    }
  }
  std::string row_of(char letter) const { return std::string(80, letter); }
  std::string bytes(int row) const { return screen().row_bytes(row); }

  FakeTerminal t;
};

// ---------------------------------------------------------------- acting bytes

TEST_F(ScreenTest, BellRingsAndWritesNothing) {
  t.console.locate(7, 40);
  // The copy is essential: screen() returns a reference to the live screen, which would compare
  // equal to itself whatever the bell did.
  const console::Screen before = screen();
  t.console.write_bytes("\x07");
  EXPECT_EQ(t.display.bells, 1);
  EXPECT_EQ(screen(), before);  // cells and cursor alike
  // The literal is split because a hex escape takes in every hex digit that follows, so "\x07b"
  // would be the single byte 0x7B.
  t.console.put_text(
      "a\x07"
      "b");
  EXPECT_EQ(t.display.bells, 2);
  // Index 39 is column 40. The b directly after the a shows that the bell took up no column.
  EXPECT_EQ(bytes(7).substr(39, 3), "ab ");
}

// Stops stand 8 columns apart, from column 9 to column 73, and one more step gives 81, the end of
// the row. A tab standing on a stop goes to the next one, as 9 to 17.
TEST_F(ScreenTest, TabStops) {
  const struct {
    int from;
    int to;  // raw column after the tab; 81 is the pending wrap
  } cases[] = {
      {1, 9},   {2, 9},   {8, 9},   {9, 17},  {16, 17}, {17, 25}, {33, 41}, {57, 65},
      {65, 73}, {72, 73}, {73, 81}, {74, 81}, {77, 81}, {79, 81}, {80, 81},
  };
  for (const auto& c : cases) {
    FakeTerminal term;
    term.console.locate(5, 1);
    // The row is filled in the starting colours first, so that both the cells a tab blanks and
    // those it must leave alone can be told apart by byte and by colour.
    term.console.put_text(std::string(80, 'x'));
    term.console.set_color(14, 1);
    term.console.locate(5, c.from);
    term.console.write_bytes("\t");
    const console::Screen& s = term.console.screen();
    EXPECT_EQ(s.row(), 5) << "from " << c.from;
    EXPECT_EQ(s.column(), c.to) << "from " << c.from;
    // Blanks in the current colours from the start to just before the stop.
    const std::string expected = std::string(c.from - 1, 'x') + std::string(c.to - c.from, ' ') +
                                 std::string(81 - c.to, 'x');
    // The three parts add up to 80 columns. From 74 to 81 they are 73 x's, 7 blanks and nothing
    // after; from 1 to 9 they are nothing, 8 blanks and 72 x's.
    EXPECT_EQ(s.row_bytes(5), expected) << "from " << c.from;
    EXPECT_EQ(s.row_colors(5),
              color_runs({{c.from - 1, "70"}, {c.to - c.from, "e1"}, {81 - c.to, "70"}}))
        << "from " << c.from;
    // A tab that reaches the end of row 5 must not spill blanks in the new colours onto row 6.
    EXPECT_EQ(s.row_bytes(6), std::string(80, ' ')) << "from " << c.from;
  }
}

TEST_F(ScreenTest, TabFromTheEndOfTheRowLeavesTheWrapPending) {
  t.console.locate(5, 75);
  t.console.write_bytes("\t");
  EXPECT_EQ(raw_cursor(), std::make_pair(5, 81));
  EXPECT_EQ(reported_cursor(), std::make_pair(6, 1));
  // Only this next byte carries out the wrap; until then the raw cursor stays on row 5.
  t.console.write_bytes("z");
  EXPECT_EQ(cell(6, 1).ch, 'z');
  EXPECT_EQ(bytes(5), std::string(80, ' '));
}

TEST_F(ScreenTest, TabInThePendingWrapGoesToColumnNineOfTheNextRow) {
  t.console.locate(5, 1);
  t.console.put_text(std::string(80, 'x'));
  // The tab carries out the wrap first and then counts from column 1 of row 6, so it blanks
  // columns 1 to 8 and the z lands in column 9.
  t.console.write_bytes("\tz");
  EXPECT_EQ(bytes(5), std::string(80, 'x'));
  EXPECT_EQ(bytes(6).substr(0, 10), "        z ");
}

TEST_F(ScreenTest, TabAtTheStartOfALogLine) {
  t.console.put_line("\tnext");
  EXPECT_EQ(bytes(1).substr(0, 13), "        next ");
  EXPECT_EQ(reported_cursor(), std::make_pair(2, 1));
}

TEST_F(ScreenTest, LineEndBytes) {
  const struct {
    int row, column;
    int to_row;
    bool scrolls;
  } cases[] = {
      {1, 1, 2, false},   {5, 40, 6, false}, {23, 80, 24, false}, {24, 1, 24, true},
      {24, 60, 24, true}, {25, 1, 24, true}, {25, 80, 24, true},
  };
  // Either byte alone is a whole line end: it moves down a row and also returns to column 1.
  for (const char* byte : {"\n", "\r"}) {
    for (const auto& c : cases) {
      FakeTerminal term;
      // Marker texts on rows 25 and 24 reveal a scroll: "last" moves up to row 23 when the text
      // area scrolls, while "bottom" has to stay. The case's own locate comes after both, since
      // writing them moves the cursor.
      term.console.locate(25, 1);
      term.console.put_text("bottom");
      term.console.locate(24, 1);
      term.console.put_text("last");
      term.console.locate(c.row, c.column);
      term.console.write_bytes(byte);
      const console::Screen& s = term.console.screen();
      const std::string where = std::string(byte[0] == '\n' ? "LF" : "CR") + " from " +
                                std::to_string(c.row) + "," + std::to_string(c.column);
      EXPECT_EQ(s.row(), c.to_row) << where;
      EXPECT_EQ(s.column(), 1) << where;
      EXPECT_EQ(s.row_bytes(25).substr(0, 7), "bottom ") << where;
      EXPECT_EQ(s.row_bytes(c.scrolls ? 23 : 24).substr(0, 5), "last ") << where;
    }
  }
}

TEST_F(ScreenTest, HomeMovesWithoutErasing) {
  fill_rows();
  t.console.locate(12, 40);
  t.console.write_bytes("\x0b");
  EXPECT_EQ(raw_cursor(), std::make_pair(1, 1));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(bytes(r), row_of(static_cast<char>('A' + r - 1))) << r;
  t.console.write_bytes("z");
  // Only the first A is replaced, so the cursor really was at the top left and the move left the
  // row intact.
  EXPECT_EQ(bytes(1), "z" + std::string(79, 'A'));
}

TEST_F(ScreenTest, FormFeedClearsAndGoesOnAtRowOneColumnOne) {
  fill_rows();
  t.console.set_color(3, 5);
  t.console.locate(10, 10);
  // The text is split because c and d are hex digits and would otherwise join the escape. The "ab"
  // lands on row 10 and is erased by the clear, while the rest of the same text goes on from the
  // top.
  t.console.put_text(
      "ab\x0c"
      "cd");
  EXPECT_EQ(bytes(1), "cd" + std::string(78, ' '));
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(bytes(r), std::string(80, ' ')) << r;
  // The whole screen, including the cells without text, takes the colours in force at the clear: 3
  // on 5 shows as "35".
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.colors(r), color_runs({{80, "35"}})) << r;
  EXPECT_EQ(raw_cursor(), std::make_pair(1, 3));
}

TEST_F(ScreenTest, CursorMoveBytes) {
  const struct {
    const char* byte;
    int row, column;
    int to_row, to_column;
  } cases[] = {
      // 28: right; wraps to the next row except on rows 24 and 25.
      {"\x1c", 5, 10, 5, 11},
      {"\x1c", 5, 80, 6, 1},
      {"\x1c", 1, 80, 2, 1},
      {"\x1c", 23, 80, 24, 1},
      {"\x1c", 24, 79, 24, 80},
      {"\x1c", 24, 80, 24, 80},
      {"\x1c", 25, 10, 25, 11},
      {"\x1c", 25, 80, 25, 80},
      // 29: left; wraps to the row above except on rows 1 and 25.
      {"\x1c\x1d", 5, 10, 5, 10},
      {"\x1d", 5, 10, 5, 9},
      {"\x1d", 5, 1, 4, 80},
      {"\x1d", 2, 1, 1, 80},
      {"\x1d", 1, 1, 1, 1},
      {"\x1d", 24, 1, 23, 80},
      {"\x1d", 25, 1, 25, 1},
      {"\x1d", 25, 2, 25, 1},
      // 30: up, column unchanged; not on rows 1 and 25.
      {"\x1e", 5, 10, 4, 10},
      {"\x1e", 2, 80, 1, 80},
      {"\x1e", 1, 10, 1, 10},
      {"\x1e", 24, 33, 23, 33},
      {"\x1e", 25, 10, 25, 10},
      // 31: down, column unchanged; not on rows 24 and 25.
      {"\x1f", 5, 10, 6, 10},
      {"\x1f", 23, 80, 24, 80},
      {"\x1f", 24, 10, 24, 10},
      {"\x1f", 25, 10, 25, 10},
  };
  // The expected columns stop at 80: unlike written text, a cursor move at the right edge either
  // wraps at once or stays put, and leaves no wrap pending.
  for (const auto& c : cases) {
    FakeTerminal term;
    term.console.locate(c.row, c.column);
    const console::Screen before = term.console.screen();
    term.console.write_bytes(c.byte);
    const console::Screen& s = term.console.screen();
    // The label names just the first byte, so a failure in the two-byte case, right and then left,
    // reads as byte 28.
    const std::string where = "byte " + std::to_string(static_cast<unsigned char>(c.byte[0])) +
                              " from " + std::to_string(c.row) + "," + std::to_string(c.column);
    EXPECT_EQ(s.row(), c.to_row) << where;
    EXPECT_EQ(s.column(), c.to_column) << where;
    for (int r = 1; r <= 25; ++r) {
      EXPECT_EQ(s.row_bytes(r), before.row_bytes(r)) << where << " row " << r;
      EXPECT_EQ(s.row_colors(r), before.row_colors(r)) << where << " row " << r;
    }
  }
}

TEST_F(ScreenTest, ControlBytesThatDoNotActShowTheirGlyph) {
  std::string shown;
  // Appending single chars keeps the zero byte, which would end a C string literal passed to
  // std::string. Bytes 7, 9 to 13 and 28 to 31 are left out because they act.
  for (int b = 0; b <= 6; ++b) shown += static_cast<char>(b);
  shown += '\x08';
  for (int b = 14; b <= 27; ++b) shown += static_cast<char>(b);
  shown += " \x7f\xff";
  t.console.set_color(12, 1);
  t.console.locate(3, 5);
  t.console.put_text(shown);
  EXPECT_EQ(bytes(3).substr(4, shown.size()), shown);
  // There are 25 bytes (7, 1, 14 and 3), so they fill columns 5 to 29 and the cursor ends in
  // column 30. Glyphs take one column each.
  EXPECT_EQ(raw_cursor(), std::make_pair(3, 5 + static_cast<int>(shown.size())));
  // The colour text holds two characters per column, so column 5 begins at index 8.
  EXPECT_EQ(t.colors(3).substr(8, 2 * shown.size()),
            color_runs({{static_cast<int>(shown.size()), "c1"}}));
  EXPECT_EQ(t.display.bells, 0);
}

// ---------------------------------------------------------------- put_text, put_line

TEST_F(ScreenTest, PutTextEndsTheLineFirstWhenTheTextDoesNotFit) {
  // The room left is 81 minus the column, and a longer text ends the line first unless it starts
  // in column 1. From column 71 the room is 10: ten bytes stay on row 5, eleven move to row 6.
  // From column 1, 100 bytes fill row 5 and put 20 on row 6, leaving raw column 21.
  const struct {
    int column;
    int length;
    int first_row, first_column;  // where the first byte lands
    int end_row, end_column;      // raw cursor after; 81 is the pending wrap
  } cases[] =
      {
          {79, 3, 6, 1, 6, 4},     // does not fit: begins on the next row
          {79, 2, 5, 79, 5, 81},   // fits exactly
          {71, 10, 5, 71, 5, 81},  // fits exactly
          {71, 11, 6, 1, 6, 12},  {80, 1, 5, 80, 5, 81}, {80, 2, 6, 1, 6, 3},
          {2, 79, 5, 2, 5, 81},   {2, 80, 6, 1, 6, 81},  {1, 80, 5, 1, 5, 81},
          {1, 100, 5, 1, 6, 21},  // from column 1 a long text just runs on
          {1, 240, 5, 1, 7, 81},
      };
  for (const auto& c : cases) {
    FakeTerminal term;
    term.console.locate(5, c.column);
    std::string text;
    // The letters cycle from a, so finding an a at the expected cell shows where the text began.
    for (int i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
    term.console.put_text(text);
    const console::Screen& s = term.console.screen();
    const std::string where =
        std::to_string(c.length) + " bytes from column " + std::to_string(c.column);
    EXPECT_EQ(s.at(c.first_row, c.first_column).ch, 'a') << where;
    EXPECT_EQ(s.row(), c.end_row) << where;
    EXPECT_EQ(s.column(), c.end_column) << where;
    // When the text moves down, none of it may be left behind on the row where the cursor stood.
    if (c.first_row == 6) {
      EXPECT_EQ(s.row_bytes(5), std::string(80, ' ')) << where;
    }
  }
}

TEST_F(ScreenTest, PutTextCountsControlBytesForTheRoomLeft) {
  t.console.locate(5, 79);
  // Column 79 has room for two bytes and the text has three, so the line ends first even though
  // bells print nothing. The bells then leave the cursor at column 1 of row 6.
  t.console.put_text("\x07\x07\x07");
  EXPECT_EQ(t.display.bells, 3);
  EXPECT_EQ(raw_cursor(), std::make_pair(6, 1));
}

TEST_F(ScreenTest, PutTextOfNothingLeavesTheCursor) {
  t.console.locate(5, 80);
  t.console.put_text("x");
  // An empty text must neither carry out the pending wrap nor end the line.
  t.console.put_text("");
  EXPECT_EQ(raw_cursor(), std::make_pair(5, 81));
}

TEST_F(ScreenTest, PendingWrapReportsTheNextCell) {
  const struct {
    int row;
    int reported_row;
  } cases[] = {{1, 2}, {5, 6}, {23, 24}, {24, 24}, {25, 24}};
  // Ten bytes from column 71 fit exactly and leave the wrap pending. On rows 24 and 25 the next
  // byte would scroll and land on row 24, so that is the row reported.
  for (const auto& c : cases) {
    FakeTerminal term;
    term.console.locate(c.row, 71);
    term.console.put_text("0123456789");
    const console::Screen before = term.console.screen();
    EXPECT_EQ(before.column(), 81) << "row " << c.row;
    EXPECT_EQ(term.console.cursor_row(), c.reported_row) << "row " << c.row;
    EXPECT_EQ(term.console.cursor_column(), 1) << "row " << c.row;
    // Asking scrolls nothing.
    EXPECT_EQ(term.console.screen(), before) << "row " << c.row;
    EXPECT_EQ(term.console.screen().row_bytes(c.row).substr(70), "0123456789") << "row " << c.row;
  }
}

TEST_F(ScreenTest, PutLineOfEightyBytesLeavesNoEmptyRow) {
  t.console.locate(3, 1);
  // The 80th byte leaves a wrap pending, and the line end uses up that wrap instead of adding to
  // it: the cursor goes to row 4, not row 5.
  t.console.put_line(std::string(80, 'x'));
  t.console.put_line("next");
  EXPECT_EQ(bytes(3), std::string(80, 'x'));
  EXPECT_EQ(bytes(4).substr(0, 5), "next ");
  EXPECT_EQ(raw_cursor(), std::make_pair(5, 1));
}

TEST_F(ScreenTest, PutLineOfEightyOneBytesMovesOneRowFurther) {
  t.console.locate(3, 1);
  // The 81st byte carries out the wrap and lands on row 4, so the line end then moves on to row 5.
  t.console.put_line(std::string(80, 'x') + "y");
  EXPECT_EQ(bytes(3), std::string(80, 'x'));
  EXPECT_EQ(bytes(4), "y" + std::string(79, ' '));
  EXPECT_EQ(raw_cursor(), std::make_pair(5, 1));
}

TEST_F(ScreenTest, PutLineOfNothingIsALineEnd) {
  t.console.locate(3, 7);
  t.console.put_line("");
  EXPECT_EQ(raw_cursor(), std::make_pair(4, 1));
}

TEST_F(ScreenTest, LocateDropsAPendingWrap) {
  t.console.locate(3, 1);
  t.console.put_text(std::string(80, 'x'));
  t.console.locate(5, 80);
  EXPECT_EQ(raw_cursor(), std::make_pair(5, 80));
  t.console.put_text("y");
  EXPECT_EQ(cell(5, 80).ch, 'y');
  // Blank rows 4 and 6 show that the old wrap was not carried out later, and that y itself has
  // only left a new wrap pending.
  EXPECT_EQ(bytes(4), std::string(80, ' '));
  EXPECT_EQ(bytes(6), std::string(80, ' '));
}

// ---------------------------------------------------------------- scrolling

TEST_F(ScreenTest, LineEndOnRow24ScrollsRowsOneTo24Only) {
  fill_rows();
  t.console.locate(24, 1);
  // The text overwrites three X's on row 24 without erasing the rest, and the line end then moves
  // that row up to 23. Row r ends with the letter that was on row r + 1, hence 'A' + r.
  t.console.put_line("new");
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(bytes(r), row_of(static_cast<char>('A' + r))) << r;
  EXPECT_EQ(bytes(23), "new" + std::string(77, 'X'));
  EXPECT_EQ(bytes(24), std::string(80, ' '));
  EXPECT_EQ(bytes(25), row_of('Y'));
  EXPECT_EQ(raw_cursor(), std::make_pair(24, 1));
}

TEST_F(ScreenTest, LineEndOnRow25ScrollsAndMovesToRow24) {
  fill_rows();
  t.console.locate(25, 5);
  t.console.put_line("zz");
  // This check reaches row 23, because row 24 still held its X's when it moved up. The text went
  // on row 25, which keeps it along with its other Y's.
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(bytes(r), row_of(static_cast<char>('A' + r))) << r;
  EXPECT_EQ(bytes(24), std::string(80, ' '));
  EXPECT_EQ(bytes(25), "YYYYzz" + std::string(74, 'Y'));
  EXPECT_EQ(raw_cursor(), std::make_pair(24, 1));
}

TEST_F(ScreenTest, WrapOnRow24ScrollsOnce) {
  fill_rows();
  t.console.locate(24, 1);
  // The scroll comes with the 81st byte, not the 80th. Row 24 full of z moves to row 23, and the
  // last z begins the fresh row 24.
  t.console.put_text(std::string(81, 'z'));
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(bytes(r), row_of(static_cast<char>('A' + r))) << r;
  EXPECT_EQ(bytes(23), std::string(80, 'z'));
  EXPECT_EQ(bytes(24), "z" + std::string(79, ' '));
  EXPECT_EQ(bytes(25), row_of('Y'));
  EXPECT_EQ(raw_cursor(), std::make_pair(24, 2));
}

TEST_F(ScreenTest, WrapOnRow25ContinuesOnRow24) {
  fill_rows();
  t.console.locate(25, 80);
  // write_bytes is needed here: put_text would find room for one byte of two, end the line first
  // and leave nothing on row 25.
  t.console.write_bytes("ab");
  EXPECT_EQ(bytes(25), std::string(79, 'Y') + "a");
  EXPECT_EQ(bytes(24), "b" + std::string(79, ' '));
  EXPECT_EQ(bytes(23), row_of('X'));
  EXPECT_EQ(raw_cursor(), std::make_pair(24, 2));
}

TEST_F(ScreenTest, ManyScrollsKeepTheRowsInOrder) {
  t.console.locate(25, 1);
  t.console.put_text("status");
  t.console.locate(1, 1);
  for (int n = 1; n <= 100; ++n) t.console.put_line("line " + std::to_string(n));
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(t.row(r), "line " + std::to_string(77 + r)) << r;
  EXPECT_EQ(t.row(24), "");
  EXPECT_EQ(t.row(25), "status");
  EXPECT_EQ(raw_cursor(), std::make_pair(24, 1));
  // A clear after the scrolls starts again from a plain screen.
  t.console.clear_screen();
  t.console.put_line("top");
  EXPECT_EQ(t.row(1), "top");
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(t.row(r), "") << r;
}

TEST_F(ScreenTest, ScrolledInRowTakesTheCurrentColours) {
  fill_rows();
  t.console.set_color(14, 12);
  t.console.locate(24, 1);
  // The empty line writes no cell, so the colours on row 24 can come only from the scroll.
  // Background 12 shows as 4, hence "e4".
  t.console.put_line("");
  EXPECT_EQ(t.colors(24), color_runs({{80, "e4"}}));
  EXPECT_EQ(t.colors(23), color_runs({{80, "70"}}));
  EXPECT_EQ(t.colors(25), color_runs({{80, "70"}}));
}

TEST_F(ScreenTest, ClearBlanksAllRowsInTheCurrentColours) {
  fill_rows();
  t.console.set_color(14, 12);
  t.console.locate(25, 1);
  t.console.put_text(std::string(80, 'q'));  // pending wrap on row 25
  t.console.clear_screen();
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(bytes(r), std::string(80, ' ')) << r;
    EXPECT_EQ(t.colors(r), color_runs({{80, "e4"}})) << r;
  }
  // The clear also drops the wrap pending on row 25; otherwise the next byte would not start at
  // the top left.
  EXPECT_EQ(raw_cursor(), std::make_pair(1, 1));
  EXPECT_EQ(t.console.foreground(), 14);
  // The console returns the background as it was set, 12, though the cells show it as 4.
  EXPECT_EQ(t.console.background(), 12);
}

// ---------------------------------------------------------------- colours

TEST_F(ScreenTest, ColoursStartAsGreyOnBlack) {
  EXPECT_EQ(t.console.foreground(), 7);
  EXPECT_EQ(t.console.background(), 0);
  EXPECT_EQ(t.console.border(), 0);
}

TEST_F(ScreenTest, SetColorReplacesOnlyWhatIsGiven) {
  t.console.set_color(14, 0);
  t.console.set_color(9);
  EXPECT_EQ(t.console.foreground(), 9);
  EXPECT_EQ(t.console.background(), 0);
  t.console.set_color(2, 5, 3);
  // An argument left out keeps its value from the last call that gave it, not the starting one:
  // background 5 and border 3 both stay.
  t.console.set_color(6);
  EXPECT_EQ(t.console.background(), 5);
  EXPECT_EQ(t.console.border(), 3);
  t.console.set_color(6, 1);
  EXPECT_EQ(t.console.border(), 3);
}

TEST_F(ScreenTest, CellsTakeTheShownFormOfTheColours) {
  const struct {
    int foreground, background;
    int fg;
    bool blink;
    int bg;
    const char* dump;
  } cases[] = {
      {7, 0, 7, false, 0, "70"}, {15, 7, 15, false, 7, "f7"}, {14, 12, 14, false, 4, "e4"},
      {20, 7, 4, true, 7, "k7"}, {16, 0, 0, true, 0, "g0"},   {31, 15, 15, true, 7, "v7"},
      {9, 8, 9, false, 0, "90"}, {0, 15, 0, false, 7, "07"},
  };
  // Foregrounds 16 to 31 show as the value less 16 with blink on, and backgrounds 8 to 15 as the
  // value less 8. The dump gives the foreground as one digit counting on through the letters, with
  // 16 added for blink: 20 on 7 is colour 4 blinking on 7, written "k7".
  for (const auto& c : cases) {
    FakeTerminal term;
    term.console.locate(2, 2);
    // This x is written before the colours change and sits beside the y, so it can show that a
    // colour change leaves existing cells alone.
    term.console.put_text("x");
    term.console.set_color(c.foreground, c.background);
    term.console.locate(2, 1);
    term.console.put_text("y");
    const console::Cell& y = term.console.screen().at(2, 1);
    const std::string where = std::to_string(c.foreground) + " on " + std::to_string(c.background);
    EXPECT_EQ(y.ch, 'y') << where;
    EXPECT_EQ(y.fg, c.fg) << where;
    EXPECT_EQ(y.blink, c.blink) << where;
    EXPECT_EQ(y.bg, c.bg) << where;
    EXPECT_EQ(support::cell_colors(term.console.screen(), 2, 1), c.dump) << where;
    // Cells already written keep their colours.
    EXPECT_EQ(support::cell_colors(term.console.screen(), 2, 2), "70") << where;
  }
}

TEST_F(ScreenTest, SetColorOutOfRangeRaisesIllegalFunctionCallAndChangesNothing) {
  const struct {
    std::optional<int> foreground, background, border;
  } cases[] = {
      {32, std::nullopt, std::nullopt},
      {-1, std::nullopt, std::nullopt},
      {7, 16, std::nullopt},
      {7, -1, std::nullopt},
      {7, 0, 16},
      {32, 0, 0},
      {31, 16, 0},
      {31, 15, 16},
  };
  for (const auto& c : cases) {
    FakeTerminal term;
    // These starting values differ from the console's defaults and from the values tried below, so
    // even a partial change shows. In the case 31, 15, 16 only the border is out of range, yet the
    // two valid values must not be taken either.
    term.console.set_color(3, 5, 2);
    try {
      term.console.set_color(c.foreground, c.background, c.border);
      // This is reached only when set_color did not throw. The -99 merely stands for an omitted
      // argument in the message.
      ADD_FAILURE() << "no failure for " << c.foreground.value_or(-99) << ","
                    << c.background.value_or(-99) << "," << c.border.value_or(-99);
    } catch (const console::Failure& failure) {
      EXPECT_EQ(failure.code(), 5);
      EXPECT_EQ(failure.message(), "Illegal function call");
    }
    EXPECT_EQ(term.console.foreground(), 3);
    EXPECT_EQ(term.console.background(), 5);
    EXPECT_EQ(term.console.border(), 2);
  }
  // The largest values are accepted.
  t.console.set_color(31, 15, 15);
  EXPECT_EQ(t.console.foreground(), 31);
  EXPECT_EQ(t.console.background(), 15);
  EXPECT_EQ(t.console.border(), 15);
}

TEST_F(ScreenTest, LocateOutOfRangeRaisesIllegalFunctionCallAndKeepsTheCursor) {
  const std::pair<int, int> refused[] = {{0, 1}, {26, 1},  {1, 0}, {1, 81},
                                         {0, 0}, {25, 81}, {-1, 5}};
  t.console.locate(7, 1);
  // A refused locate must keep the pending wrap too, whereas an accepted one drops it. Column 81
  // is refused as an argument even though the raw cursor can hold it.
  t.console.put_text(std::string(80, 'x'));  // pending wrap
  for (const auto& [row, column] : refused) {
    try {
      t.console.locate(row, column);
      ADD_FAILURE() << "no failure for " << row << "," << column;
    } catch (const console::Failure& failure) {
      EXPECT_EQ(failure.code(), 5);
      EXPECT_EQ(failure.message(), "Illegal function call");
    }
    // All the refused pairs run on the same terminal, so the raw cursor has to survive every one
    // of them in turn.
    EXPECT_EQ(raw_cursor(), std::make_pair(7, 81)) << row << "," << column;
  }
  // The two opposite corners are the outermost accepted positions, and moving there ends the wrap
  // that the refused calls left in place.
  t.console.locate(25, 80);
  EXPECT_EQ(raw_cursor(), std::make_pair(25, 80));
  t.console.locate(1, 1);
  EXPECT_EQ(raw_cursor(), std::make_pair(1, 1));
}

}  // namespace
