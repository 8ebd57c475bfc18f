// The exit command (key X) on a scratch board: the four-line banner in its
// colours and places on the screen the interpreter cleared, where the
// cursor is left, and the end of the program with status 0.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "scenario/log_fixtures.h"
#include "support/board.h"

namespace {

using log_fixtures::snapshot;
using support::Scenario;

constexpr int first_column = 20;
const std::string thank_you = "= Thank you for using Quorvane Logs =";

// The colours of columns `first` to `last` of a row, all `colors`.
std::string cells(const Scenario& s, int row, int first, int last) {
  return s.colors(row).substr(static_cast<std::size_t>(first - 1) * 2,
                              static_cast<std::size_t>(last - first + 1) * 2);
}

std::string runs(int count, const char* colors) { return support::color_runs({{count, colors}}); }

// The banner as it stands after the program has ended.
void expect_banner(const Scenario& s) {
  EXPECT_EQ(s.row(5), std::string(first_column - 1, ' ') + thank_you);
  EXPECT_EQ(cells(s, 5, 20, 56), runs(37, "30"));
  EXPECT_EQ(s.row(7), std::string(first_column - 1, ' ') + "          = Version 1.06 =");
  // The ten blanks first are light green too; the text stands at 30 to 45.
  EXPECT_EQ(cells(s, 7, 20, 45), runs(26, "a0"));

  // Rows 6 and 8: framed texts of the implementer's wording, written from
  // column 20 in their colour and centred under the first line.
  const double thank_you_centre = (20 + 56) / 2.0;
  for (const auto& [row, colors] : {std::pair{6, "50"}, std::pair{8, "80"}}) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string text = s.row(row);
    const std::size_t start = text.find_first_not_of(' ');
    ASSERT_NE(start, std::string::npos);
    ASSERT_GE(start, static_cast<std::size_t>(first_column - 1));
    const std::string visible = text.substr(start);
    ASSERT_GE(visible.size(), 5u);
    EXPECT_EQ(visible.substr(0, 2), "= ");
    EXPECT_EQ(visible.substr(visible.size() - 2), " =");
    const int first = static_cast<int>(start) + 1;
    const int last = static_cast<int>(text.size());
    EXPECT_LE(std::abs((first + last) / 2.0 - thank_you_centre), 1.0)
        << "columns " << first << " to " << last;
    EXPECT_EQ(cells(s, row, first_column, last), runs(last - first_column + 1, colors));
  }
  for (int r : {1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25})
    EXPECT_EQ(s.row(r), "") << "row " << r;
  EXPECT_EQ(s.console.cursor_row(), 9);
  EXPECT_EQ(s.console.cursor_column(), 1);
  EXPECT_EQ(s.console.border(), 0);
}

TEST(ExitScreen, BannerAsTheFirstCommandInBothCases) {
  for (const char* key : {"x", "X"}) {
    SCOPED_TRACE(key);
    Scenario s;
    s.dir.write("callers.log", "a caller\r\n");
    const std::string before = snapshot(s.dir);
    s.keyboard.type(key);
    EXPECT_EQ(s.run(), 0);
    expect_banner(s);
    EXPECT_EQ(s.display.releases, 1);  // the interpreter's cls
    EXPECT_EQ(s.display.bells, 0);
    EXPECT_EQ(s.program().armed, program::NoticeKind::none);
    EXPECT_EQ(snapshot(s.dir), before);
  }
}

// After other commands, a declined erase and a notice among them, the exit
// is the same; the notice armed last stays armed.
TEST(ExitScreen, BannerAfterOtherCommands) {
  Scenario s;
  s.dir.write("callers.log", "a caller\r\n");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("d\r");
  s.keyboard.type("a");  // missing: the file notice
  s.keyboard.type_after(std::chrono::milliseconds(1200), "x");
  EXPECT_EQ(s.run(), 0);
  expect_banner(s);
  EXPECT_EQ(s.display.bells, 1);
  EXPECT_EQ(s.program().armed, program::NoticeKind::file);
  EXPECT_EQ(snapshot(s.dir), before);
}

// The program has ended: keys typed after the X are never run.
TEST(ExitScreen, KeysAfterTheExitAreNotRun) {
  Scenario s;
  s.keyboard.type("xa");  // a missing log would beep
  EXPECT_EQ(s.run(), 0);
  expect_banner(s);
  EXPECT_EQ(s.display.bells, 0);
}

}  // namespace
