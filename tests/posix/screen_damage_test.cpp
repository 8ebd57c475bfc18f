// The screen model's damage record (what happened since the terminal last
// showed the screen: the spans written per row, a clear, the scrolls) and
// what the renderer makes of it: a frame sends only what changed, and a
// clear or a scroll is one fact, whatever the screen held. Rows and columns
// count from 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "terminal/renderer.h"
#include "posix/terminfo_profile.h"
#include "terminal/terminal_profile.h"
#include "support/strict_terminal.h"

namespace {

using console::Cell;
using console::Damage;
using console::Screen;

Cell pen(int fg, int bg = 0) {
  Cell c;
  c.fg = static_cast<std::uint8_t>(fg);
  c.bg = static_cast<std::uint8_t>(bg);
  return c;
}

// The written spans as "row:first-last" for each row that has one.
std::string spans(const Damage& d) {
  std::string out;
  for (int r = 1; r <= console::screen_rows; ++r) {
    const Damage::Span s = d.rows[static_cast<std::size_t>(r - 1)];
    if (s.first == 0) continue;
    if (!out.empty()) out += ' ';
    out += std::to_string(r) + ":" + std::to_string(s.first) + "-" + std::to_string(s.last);
  }
  return out;
}

struct DamageCase {
  const char* name;
  void (*act)(Screen&, Damage&);
  const char* spans;
  int operations;
  int scrolls;
  bool cleared;
  bool unknown;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

const DamageCase damage_cases[] = {
    {"nothing", [](Screen&, Damage&) {}, "", 0, 0, false, false},
    {"text on a row",
     [](Screen& s, Damage& d) {
       s.move_to(3, 5);
       s.glyphs("abc", pen(7), d);
     },
     "3:5-7", 0, 0, false, false},
    {"two writes on a row join",
     [](Screen& s, Damage& d) {
       s.move_to(2, 70);
       s.glyph('x', pen(7), d);
       s.move_to(2, 10);
       s.glyphs("yz", pen(7), d);
     },
     "2:10-70", 0, 0, false, false},
    {"a text that wraps",
     [](Screen& s, Damage& d) {
       s.move_to(5, 79);
       s.glyphs("abcd", pen(7), d);
     },
     "5:79-80 6:1-2", 0, 0, false, false},
    {"a scroll moves the spans up with the rows",
     [](Screen& s, Damage& d) {
       s.move_to(10, 1);
       s.glyphs("ten", pen(7), d);
       s.move_to(1, 1);
       s.glyphs("gone", pen(7), d);
       s.move_to(25, 4);
       s.glyph('y', pen(7), d);
       s.move_to(24, 1);
       s.line_end(pen(7), d);
     },
     "9:1-3 24:1-80 25:4-4", 1, 1, false, false},
    {"a clear is one fact and forgets the scrolls before it",
     [](Screen& s, Damage& d) {
       s.move_to(24, 1);
       s.line_end(pen(7), d);
       s.line_end(pen(7), d);
       s.clear(pen(7, 4), d);
     },
     "1:1-80 2:1-80 3:1-80 4:1-80 5:1-80 6:1-80 7:1-80 8:1-80 9:1-80 10:1-80 11:1-80 12:1-80 13:1-80 "
     "14:1-80 15:1-80 16:1-80 17:1-80 18:1-80 19:1-80 20:1-80 21:1-80 22:1-80 23:1-80 24:1-80 25:1-80",
     3, 0, true, false},
    {"scrolls past the limit make the picture unknown",
     [](Screen& s, Damage& d) {
       s.move_to(24, 1);
       for (int i = 0; i < Damage::operation_limit + 1; ++i) s.line_end(pen(7), d);
     },
     nullptr, Damage::operation_limit, Damage::operation_limit, false, true},
    {"clears count toward the limit too",
     [](Screen& s, Damage& d) {
       for (int i = 0; i < 100; ++i) s.clear(pen(7), d);
       s.move_to(24, 1);
       s.line_end(pen(7), d);
     },
     nullptr, 100, 0, true, true},
};

class DamageRecord : public testing::TestWithParam<DamageCase> {};

TEST_P(DamageRecord, SaysWhatHappenedSinceTheLastFrame) {
  const DamageCase& c = GetParam();
  Screen screen;
  Damage damage;
  c.act(screen, damage);
  if (c.spans) {
    EXPECT_EQ(spans(damage), c.spans);
  }
  EXPECT_EQ(damage.operations, c.operations);
  EXPECT_EQ(static_cast<int>(damage.scrolls.size()), c.scrolls);
  EXPECT_EQ(damage.cleared.has_value(), c.cleared);
  EXPECT_EQ(damage.unknown, c.unknown);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamageRecord, testing::ValuesIn(damage_cases),
                         [](const testing::TestParamInfo<DamageCase>& row) {
                           std::string name = row.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

// A row blanked by a clear or a scroll keeps its blank as one fact, and
// writing into it later shows the blank in the cells before the text.
TEST(BlankedRows, ReadAsTheirBlankAroundWhatIsWrittenLater) {
  Screen screen;
  Damage damage;
  screen.move_to(7, 1);
  screen.glyphs(std::string(80, 'o'), pen(7), damage);
  screen.clear(pen(14, 4), damage);
  screen.move_to(7, 40);
  screen.glyphs("in", pen(2, 4), damage);
  const Cell* row = screen.row_cells(7);
  for (int c = 1; c <= 80; ++c) {
    const Cell& cell = screen.at(7, c);
    EXPECT_EQ(cell, row[c - 1]) << "column " << c;
    const bool text = c == 40 || c == 41;
    EXPECT_EQ(cell.ch, text ? (c == 40 ? 'i' : 'n') : ' ') << "column " << c;
    EXPECT_EQ(cell.bg, 4) << "column " << c;
    EXPECT_EQ(cell.fg, text ? 2 : 14) << "column " << c;
  }
  // A scroll brings a row blank in the pen of the line end, in a slot that held text.
  screen.move_to(24, 1);
  for (int i = 0; i < 30; ++i) screen.line_end(pen(5, 1), damage);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(screen.row_bytes(r), std::string(80, ' ')) << "row " << r;
  std::string magenta_on_blue;
  for (int i = 0; i < 80; ++i) magenta_on_blue += "51";
  EXPECT_EQ(screen.row_colors(24), magenta_on_blue);
  EXPECT_EQ(screen.row_bytes(25), std::string(80, ' '));
}

// A model and a renderer that has shown it once.
struct Shown {
  explicit Shown(const terminal::TerminalProfile& p) : profile(p), renderer(p), strict(p) {
    strict.feed(renderer.start());
    screen.move_to(3, 1);
    screen.glyphs("a screen with some text on it", pen(3), damage);
    screen.move_to(20, 30);
    screen.glyphs("and more", pen(14, 1), damage);
    frame();
  }
  std::string frame() {
    const std::string out = renderer.render(screen, damage);
    strict.feed(out);
    return out;
  }
  terminal::TerminalProfile profile;
  terminal::Renderer renderer;
  support::StrictTerminal strict;
  Screen screen;
  Damage damage;
};

terminal::TerminalProfile xterm() { return *platform::terminfo_profile("xterm-256color", terminal::Charset::utf8); }

TEST(FrameCost, NothingChangedSendsNothing) {
  Shown s(xterm());
  EXPECT_EQ(s.frame(), "");
}

TEST(FrameCost, ACellRewrittenAsItWasSendsNothing) {
  Shown s(xterm());
  s.screen.move_to(3, 3);
  s.screen.glyph('s', pen(3), s.damage);
  EXPECT_EQ(s.frame(), "");
}

// A tick's frame: the clock's cells and the cursor's move back, nothing else.
TEST(FrameCost, AClockTickSendsOnlyItsCells) {
  Shown s(xterm());
  s.screen.move_to(1, 1);
  s.screen.glyphs(" 9:30:01 AM ", pen(1), s.damage);
  s.screen.move_to(3, 1);
  const std::string out = s.frame();
  EXPECT_NE(out.find("9:30:01 AM"), std::string::npos);
  EXPECT_EQ(support::differences(s.screen, s.strict, terminal::TerminalCodes(s.profile)), "");
  EXPECT_LT(out.size(), 40u);
}

// A page after many form feeds costs what the last screen holds, not what
// every clear would.
TEST(FrameCost, ManyClearsGoOutAsOne) {
  Shown s(xterm());
  for (int i = 0; i < 1000; ++i) {
    s.screen.clear(pen(7), s.damage);
    s.screen.glyphs("A", pen(7), s.damage);
  }
  const std::string out = s.frame();
  EXPECT_EQ(support::differences(s.screen, s.strict, terminal::TerminalCodes(s.profile)), "");
  EXPECT_LT(out.size(), 40u);
  EXPECT_EQ(s.damage.operations, 0);  // the frame emptied the record
}

// Scrolls on a terminal that cannot scroll the text area: the rows that
// moved are written again, whatever their spans said.
TEST(FrameCost, ScrollsWithoutARegionRewriteTheMovedRows) {
  const terminal::TerminalProfile bare = support::bare_profile();
  Shown s(bare);
  s.screen.move_to(24, 1);
  s.screen.line_end(pen(7), s.damage);
  s.screen.line_end(pen(7), s.damage);
  s.frame();
  EXPECT_EQ(support::differences(s.screen, s.strict, terminal::TerminalCodes(s.profile)), "");
  EXPECT_EQ(s.screen.row_bytes(1).substr(0, 29), "a screen with some text on it");
}

}  // namespace
