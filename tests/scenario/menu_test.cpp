// The main menu, cell for cell, and the command loop's handling of keys.
#include "menu/menu.h"

#include <gtest/gtest.h>

#include "menu/command_loop.h"
#include "support/board.h"

namespace {

using support::color_runs;
using support::Scenario;

// The menu picture as a sysop sees it, rows 1 to 25 (the clock at 9:30:00,
// the date 07-04-1996).
const char* const menu_picture[25] = {
    " 9:30:00 AM                                                          07-04-1996",
    "",
    "",
    "                ┌──────────────────────────────────────────────┐",
    "                │                Version 1.06                  │",
    "                │  ┌───────────────────────────────────────┐   │",
    "                │  │   R U R A Z A D I  L O G S  M E N U   │   │",
    "                │  ├───────────────────────────────────────┤   │",
    "                │  │                                       │   │",
    "                │  │ [A]  View .......... PURGED USERS     │   │",
    "                │  │ [B]  View ..... NEW USERS REPLIES     │   │",
    "                │  │ [C]  View .......... HEYSYSOP LOG     │   │",
    "                │  │ [D]  View ........... CALLERS LOG     │   │",
    "                │  │ [E]  Print.......... PURGED USERS     │   │",
    "                │  │ [F]  Print..... NEW USERS REPLIES     │   │",
    "                │  │ [G]  Print.......... HEYSYSOP LOG     │   │",
    "                │  │ [H]  Print........... CALLERS LOG     │   │",
    "                │  │ [I]  View ............MAILERS LOG     │   │",
    "                │  │ [X]  Exit Logs Menu                   │   │",
    "                │  └───────────────────────────────────────┘   │",
    "                │                                              │",
    "                └──────────────────────────────────────────────┘",
    "",
    "",
    "",
};

// Each test gets a freshly built scenario, so keys, screen and armed notice never carry over from
// one test to the next.
class MenuScreen : public ::testing::Test {
 protected:
  Scenario s;
};

// No key is typed, so the run ends with the menu as the last screen. This checks text only: the
// box's shadow is made of blank cells and shows up only in the colour test below.
TEST_F(MenuScreen, PictureCellForCell) {
  s.run();
  // Rows count from 1 and the array from 0, hence r - 1. Blank rows compare equal to "", so the
  // expected lines carry no trailing spaces.
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.row(r), menu_picture[r - 1]) << "row " << r;
}

// Each pair is a run of cells from left to right: its width, then the foreground and background
// colour, so "17" is 1 on 7. Colours above 9 go on as letters: e is 14, and k is 20, which is red
// 4 plus 16 for blinking. The widths of a row must add up to 80, as in 16 + 48 + 16 for row 4.
TEST_F(MenuScreen, ColoursOfFrameBoxShadowAndItems) {
  s.run();
  const std::string black = "70";
  // Clock and date in blue on black; the rest of row 1 from the clear.
  EXPECT_EQ(s.colors(1), color_runs({{12, "10"}, {57, "70"}, {10, "10"}, {1, "70"}}));
  // The frame shows yellow on red; row 6 has the frame's blank at column 61.
  EXPECT_EQ(s.colors(4), color_runs({{16, "70"}, {48, "e4"}, {16, "70"}}));
  EXPECT_EQ(s.colors(5), color_runs({{16, "70"}, {48, "e4"}, {16, "70"}}));
  EXPECT_EQ(s.colors(6), color_runs({{16, "70"}, {3, "e4"}, {41, "07"}, {4, "e4"}, {16, "70"}}));
  // The shadow lies one row down and one column right of the box. It therefore starts here, as the
  // single "70" cell at column 61, just past the box's columns 20 to 60.
  EXPECT_EQ(s.colors(7),
            color_runs({{16, "70"}, {3, "e4"}, {41, "07"}, {1, "70"}, {3, "e4"}, {16, "70"}}));
  // Item A: key and label in blue on grey.
  EXPECT_EQ(s.colors(10), color_runs({{16, "70"},
                                      {3, "e4"},
                                      {3, "07"},
                                      {1, "17"},
                                      {7, "07"},
                                      {24, "17"},
                                      {6, "07"},
                                      {1, "70"},
                                      {3, "e4"},
                                      {16, "70"}}));
  // Item E: "]  Print" is one column longer, the label one shorter.
  EXPECT_EQ(s.colors(14), color_runs({{16, "70"},
                                      {3, "e4"},
                                      {3, "07"},
                                      {1, "97"},
                                      {8, "07"},
                                      {23, "97"},
                                      {6, "07"},
                                      {1, "70"},
                                      {3, "e4"},
                                      {16, "70"}}));
  // X blinks red; only "  Exit" is red.
  EXPECT_EQ(s.colors(19), color_runs({{16, "70"},
                                      {3, "e4"},
                                      {3, "07"},
                                      {1, "k7"},
                                      {1, "07"},
                                      {6, "47"},
                                      {30, "07"},
                                      {1, "70"},
                                      {3, "e4"},
                                      {16, "70"}}));
  // The shadow row: frame to column 20, shadow 21-61.
  EXPECT_EQ(s.colors(21), color_runs({{16, "70"}, {4, "e4"}, {41, "70"}, {3, "e4"}, {16, "70"}}));
  // The frame ends on row 22, so this row still has the colours of the first clear, although the
  // menu leaves 1 on 0 set for whatever is written next.
  EXPECT_EQ(s.colors(23), color_runs({{80, black.c_str()}}));
}

// Column 23 is the letter between the brackets: 16 + 3 + 3 cells come before it. Column 40 falls
// inside every label from A to I, whether it starts at column 31 (View) or 32 (Print). X is left
// out because its coloured label ends at column 30.
TEST_F(MenuScreen, ItemKeyAndLabelColours) {
  s.run();
  const struct {
    int row;
    const char* key;
    const char* label;
  } items[] = {{10, "17", "17"}, {11, "67", "67"}, {12, "c7", "c7"},
               {13, "47", "47"}, {14, "97", "97"}, {15, "e7", "e7"},
               {16, "27", "27"}, {17, "57", "57"}, {18, "b7", "b7"}};
  for (const auto& item : items) {
    EXPECT_EQ(support::cell_colors(s.console.screen(), item.row, 23), item.key) << item.row;
    EXPECT_EQ(support::cell_colors(s.console.screen(), item.row, 40), item.label) << item.row;
  }
}

// Later output builds on this state: a redraw after a command clears in the colours left here, and
// a message that ends the program starts from this cursor position.
TEST_F(MenuScreen, LeavesCursorOnRow23HiddenWithBlueOnBlack) {
  s.run();
  EXPECT_EQ(s.console.cursor_row(), 23);
  EXPECT_EQ(s.console.cursor_column(), 1);
  EXPECT_FALSE(s.console.screen().cursor_visible());
  EXPECT_EQ(s.console.foreground(), 1);
  EXPECT_EQ(s.console.background(), 0);
}

TEST(CommandLoop, TwentyKeysBothCases) {
  std::string keys;
  for (const auto& command : menu::menu_commands()) keys += command.key;
  // Twenty characters in all, together with the loop below finding twenty different ones, means
  // that no key is missing, doubled or extra.
  EXPECT_EQ(keys.size(), 20u);
  for (char c : std::string("abcdefghixABCDEFGHIX"))
    EXPECT_NE(keys.find(c), std::string::npos) << c;
}

TEST(CommandLoop, KeysOutsideTheTableChangeNothing) {
  Scenario s;
  s.keyboard.type("0123456789\r\x1b jkwyzJKWYZ!\x03");
  // Extended keys must not be taken for characters: 72 and 71 are also the codes of H and G, which
  // would start print jobs if the extended mark were ignored.
  for (std::uint8_t scan : {59, 72, 80, 71, 83, 30, 45, 119})
    s.keyboard.press(console::Key::extended(scan));
  s.keyboard.press(console::Key::ctrl_break());
  EXPECT_EQ(s.run(), 0);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.row(r), menu_picture[r - 1]) << "row " << r;
  EXPECT_EQ(s.display.bells, 0);
  // A view or print command leaves its notice armed even when it succeeds, so none here shows that
  // no such command ran, not merely that none failed.
  EXPECT_EQ(s.program().armed, program::NoticeKind::none);
}

TEST(CommandLoop, IdleAtTheMenuWaitsForTheNextTick) {
  Scenario s;
  s.keyboard.pause(std::chrono::seconds(10));
  s.run();
  // One wait per tick, not a busy poll.
  EXPECT_LE(s.keyboard.waits(), 13);
  // The clock ticks once a second, so ten idle seconds need about ten waits. Fewer would mean that
  // a wait ran past a tick and the clock on row 1 fell behind; the upper bound leaves room for a
  // few extra waits at the start and end.
  EXPECT_GE(s.keyboard.waits(), 10);
}

}  // namespace
