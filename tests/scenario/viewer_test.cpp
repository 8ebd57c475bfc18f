// The log viewer, run from the menu keys A to D on a scratch board: the
// heading and colours of each log, the screens at its pauses, how lines of
// every shape are shown and counted, and the failures that end a view in
// the file notice with the board untouched. Keys typed ahead let no time
// pass, so no clock tick draws over row 1 in these tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scenario/log_fixtures.h"
#include "support/board.h"

namespace {

using log_fixtures::expect_file_notice;
using log_fixtures::line_text;
using log_fixtures::numbered_log;
using log_fixtures::snapshot;
using support::color_runs;
using support::Scenario;
using namespace std::chrono_literals;

// "90" for light blue on black and so on: a foreground on black.
std::string on_black(int foreground) {
  static constexpr char digits[] = "0123456789abcdef";
  return {digits[foreground], '0'};
}

// The first `count` cells of a row all in `colors`.
void expect_cells(const Scenario& s, int row, int first, int count, const std::string& colors) {
  const std::string got = s.colors(row).substr(static_cast<std::size_t>(first - 1) * 2,
                                               static_cast<std::size_t>(count) * 2);
  EXPECT_EQ(got, color_runs({{count, colors.c_str()}}))
      << "row " << row << " from column " << first;
}

struct CatalogueRow {
  char key;
  const char* file;
  const char* heading;
  int line_color;
  const char* question;
};

void PrintTo(const CatalogueRow& row, std::ostream* os) { *os << row.key << " " << row.file; }

const CatalogueRow catalogue[] = {
    {'a', "qvpurged.usr", "Contents of QVPUGED.USR:", 9, "Do you wish to Erase Qvpurged.usr "},
    {'b', "qvnewu.rep", "Contents of QVNEWU.REP:", 12, "Do you wish to Erase Qvnewu.rep "},
    {'c', "heysysop.log", "Contents of HEYSYSOP.LOG:", 5, "Do you wish to Erase heysysop.log "},
    {'d', "callers.log", "Contents of CALLERS.LOG:", 3, "Do you wish to Erase callers.log "},
};

class ViewerCatalogue : public testing::TestWithParam<CatalogueRow> {};

// Heading in blue, an empty line, the lines in the log's colour, two empty
// lines and the first erase question in magenta, waiting; both cases of the
// key start the same view.
TEST_P(ViewerCatalogue, HeadingLineColourAndQuestion) {
  const CatalogueRow& log = GetParam();
  for (char key : {log.key, static_cast<char>(log.key - 'a' + 'A')}) {
    SCOPED_TRACE(std::string("key ") + key);
    Scenario s;
    s.dir.write(log.file, "first caller\r\nsecond\r\n");
    const std::string before = snapshot(s.dir);
    s.keyboard.type(std::string(1, key));
    EXPECT_EQ(s.run(), 0);

    const std::string heading = log.heading;
    const std::string question = log.question;
    EXPECT_EQ(s.row(1), heading);
    expect_cells(s, 1, 1, static_cast<int>(heading.size()), "10");
    EXPECT_EQ(s.row(2), "");
    EXPECT_EQ(s.row(3), "first caller");
    expect_cells(s, 3, 1, 12, on_black(log.line_color));
    EXPECT_EQ(s.row(4), "second");
    expect_cells(s, 4, 1, 6, on_black(log.line_color));
    EXPECT_EQ(s.row(5), "");
    EXPECT_EQ(s.row(6), "");
    EXPECT_EQ(s.row(7), support::trim_right(question));
    expect_cells(s, 7, 1, static_cast<int>(question.size()), "50");
    // The prompt waits right after the question's blank.
    EXPECT_EQ(s.console.screen().row(), 7);
    EXPECT_EQ(s.console.screen().column(), static_cast<int>(question.size()) + 1);
    for (int r = 8; r <= 25; ++r) EXPECT_EQ(s.row(r), "") << "row " << r;
    EXPECT_EQ(s.display.bells, 0);
    EXPECT_EQ(snapshot(s.dir), before);
    EXPECT_EQ(s.program().armed, program::NoticeKind::file);
  }
}

INSTANTIATE_TEST_SUITE_P(ViewerLogs, ViewerCatalogue, testing::ValuesIn(catalogue));

// The purged users log and its parts, for the paging tests.
const CatalogueRow& purged = catalogue[0];
const std::string purged_question = support::trim_right(purged.question);

TEST(ViewerPaging, FirstPauseScreen) {
  Scenario s;
  s.dir.write(purged.file, numbered_log(30));
  s.keyboard.type("a");
  EXPECT_EQ(s.run(), 0);
  // The 22nd line end scrolled the heading away: the empty line is on top.
  EXPECT_EQ(s.row(1), "");
  for (int n = 1; n <= 22; ++n) {
    EXPECT_EQ(s.row(n + 1), line_text(n)) << "row " << n + 1;
    expect_cells(s, n + 1, 1, static_cast<int>(line_text(n).size()), "90");
  }
  EXPECT_EQ(s.row(24), "<ENTER>");
  expect_cells(s, 24, 1, 8, "e0");
  EXPECT_EQ(s.console.screen().row(), 24);
  EXPECT_EQ(s.console.screen().column(), 9);
  EXPECT_EQ(s.row(25), "");
  EXPECT_EQ(s.colors(25), color_runs({{80, "70"}}));
}

// At the second pause row 1 holds the first prompt with what was typed
// there, in yellow; the typed text changed nothing else.
TEST(ViewerPaging, LaterPauseScreenKeepsThePreviousPromptAndItsEcho) {
  Scenario s;
  s.dir.write(purged.file, numbered_log(50));
  s.keyboard.type("aabc\r");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.row(1), "<ENTER> abc");
  expect_cells(s, 1, 1, 11, "e0");
  for (int n = 23; n <= 44; ++n) {
    EXPECT_EQ(s.row(n - 21), line_text(n)) << "row " << n - 21;
    expect_cells(s, n - 21, 1, static_cast<int>(line_text(n).size()), "90");
  }
  EXPECT_EQ(s.row(24), "<ENTER>");
  expect_cells(s, 24, 1, 8, "e0");
  EXPECT_EQ(s.row(25), "");
}

// Every answer at a pause goes on, the empty one and a "y" alike, and
// nothing is erased by them.
TEST(ViewerPaging, AnswersAtThePauseOnlyGoOn) {
  Scenario s;
  s.dir.write(purged.file, numbered_log(70));
  const std::string before = snapshot(s.dir);
  s.keyboard.type("ay\rn\r\r");
  EXPECT_EQ(s.run(), 0);
  // Three pauses (after lines 22, 44 and 66), then lines 67 to 70 and the question.
  EXPECT_EQ(s.row(24), purged_question);
  EXPECT_EQ(s.row(21), line_text(70));
  EXPECT_EQ(s.row(17), "<ENTER>");
  EXPECT_EQ(snapshot(s.dir), before);
}

// An answer holding a comma is refused at the pause too: "Redo from
// start", the prompt again, and the page goes on only after a new answer.
TEST(ViewerPaging, CommaAtThePauseAsksAgain) {
  Scenario s;
  s.dir.write(purged.file, numbered_log(30));
  s.keyboard.type("aa,b\r");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.row(24), "<ENTER>");
  EXPECT_EQ(s.row(23), "Redo from start");
  EXPECT_EQ(s.row(22), "");
  EXPECT_EQ(s.row(21), "<ENTER> a,b");
  EXPECT_EQ(s.row(20), line_text(22));
  for (int r = 1; r <= 25; ++r) EXPECT_NE(s.row(r), line_text(23)) << "row " << r;
}

// A tick that came due while the pause waited is drawn after the answer,
// at row 1 and with the cursor put back: the next page is where it would
// be without it, in its colours.
TEST(ViewerPaging, TickDuringAPauseLeavesTheNextPageInPlace) {
  Scenario s;
  s.dir.write(purged.file, numbered_log(50));
  s.keyboard.type("a");
  s.keyboard.type_after(1300ms, "\r");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.row(1), "<ENTER>");
  for (int n = 23; n <= 44; ++n) {
    EXPECT_EQ(s.row(n - 21), line_text(n)) << "row " << n - 21;
    expect_cells(s, n - 21, 1, static_cast<int>(line_text(n).size()), "90");
  }
  EXPECT_EQ(s.row(24), "<ENTER>");
  expect_cells(s, 24, 1, 8, "e0");
}

struct LengthCase {
  int lines;
  const char* keys;
  std::vector<std::string> rows;  // rows from 1 on; the rest of the screen is blank
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.lines << " lines"; }

std::vector<std::string> lines_from(int first, int last) {
  std::vector<std::string> rows;
  for (int n = first; n <= last; ++n) rows.push_back(line_text(n));
  return rows;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ViewerLength : public testing::TestWithParam<LengthCase> {};

TEST_P(ViewerLength, PausesAndThenTheQuestion) {
  const LengthCase& c = GetParam();
  Scenario s;
  s.dir.write(purged.file, numbered_log(c.lines));
  s.keyboard.type(c.keys);
  EXPECT_EQ(s.run(), 0);
  for (int r = 1; r <= 25; ++r) {
    const std::string want = r <= static_cast<int>(c.rows.size()) ? c.rows[r - 1] : "";
    EXPECT_EQ(s.row(r), want) << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ViewerLengths, ViewerLength,
    testing::Values(
        // An empty log: heading, empty line, and the question at once.
        LengthCase{0, "a", {purged.heading, "", "", "", purged_question}},
        // 22 lines: one pause after the last line, then the question.
        LengthCase{
            22, "a\r",
            lines_from(3, 22) + std::vector<std::string>{"<ENTER>", "", "", purged_question}},
        // 23 lines: one pause, line 23, then the question.
        LengthCase{23, "a\r",
                   lines_from(4, 22) +
                       std::vector<std::string>{"<ENTER>", line_text(23), "", "", purged_question}},
        // 2 lines: no pause at all.
        LengthCase{
            2, "a", {purged.heading, "", line_text(1), line_text(2), "", "", purged_question}}));

// A line longer than a row goes on on the next row and counts as one: the
// pause still comes after the 22nd line, two rows further down.
TEST(ViewerLines, LongLineWrapsAndCountsAsOne) {
  Scenario s;
  std::string long_line;
  for (int i = 0; i < 100; ++i) long_line += static_cast<char>('A' + i % 26);
  s.dir.write(purged.file,
              long_line + "\r\n" + numbered_log(30).substr(std::string("line 1\r\n").size()));
  s.keyboard.type("a");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.row(1), long_line.substr(0, 80));
  EXPECT_EQ(s.row(2), long_line.substr(80));
  for (int n = 2; n <= 22; ++n) EXPECT_EQ(s.row(n + 1), line_text(n)) << "row " << n + 1;
  EXPECT_EQ(s.row(24), "<ENTER>");
}

// Lines that end in LF alone are one line holding the LF bytes: 30 of them
// make no pause.
TEST(ViewerLines, LfOnlyLogIsOneLineWithoutPause) {
  Scenario s;
  s.dir.write(purged.file, numbered_log(30, "\n"));
  s.keyboard.type("a");
  EXPECT_EQ(s.run(), 0);
  // The LF bytes act as line ends on the screen, the last one included.
  EXPECT_EQ(s.row(24), purged_question);
  EXPECT_EQ(s.row(23), "");
  EXPECT_EQ(s.row(22), "");
  EXPECT_EQ(s.row(21), "");
  EXPECT_EQ(s.row(20), line_text(30));
  for (int r = 1; r <= 25; ++r) EXPECT_NE(s.row(r), "<ENTER>") << "row " << r;
}

struct BytesCase {
  const char* name;
  std::string content;
  std::vector<std::string> rows;  // the rows after the heading and its empty line
  int bells;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class ViewerBytes : public testing::TestWithParam<BytesCase> {};

TEST_P(ViewerBytes, LinesAsShown) {
  const BytesCase& c = GetParam();
  Scenario s;
  s.dir.write(purged.file, c.content);
  const std::string before = snapshot(s.dir);
  s.keyboard.type("a");
  EXPECT_EQ(s.run(), 0);
  std::vector<std::string> want = {purged.heading, ""};
  want.insert(want.end(), c.rows.begin(), c.rows.end());
  want.insert(want.end(), {"", "", purged_question});
  for (int r = 1; r <= 25; ++r) {
    const std::string row = r <= static_cast<int>(want.size()) ? want[r - 1] : "";
    EXPECT_EQ(s.row(r), row) << "row " << r;
  }
  EXPECT_EQ(s.display.bells, c.bells);
  EXPECT_EQ(snapshot(s.dir), before);
}

std::string repeated(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    ViewerShapes, ViewerBytes,
    testing::Values(
        BytesCase{"CrOnly", "one\rtwo\r", {"one", "two"}, 0},
        BytesCase{"LastLineWithoutLineEnd", "one\r\ntwo", {"one", "two"}, 0},
        BytesCase{"NulDropped", std::string("A\0B\0\0C\r\n", 8), {"ABC"}, 0},
        BytesCase{"CtrlZEndsTheLog", "one\r\ntwo\x1athree\r\nfour\r\n", {"one", "two"}, 0},
        BytesCase{"TabToColumnNine", "\tX\r\nab\tY\r\n", {"        X", "ab      Y"}, 0},
        // ESC, backspace and ^A show as their glyphs; an escape sequence in
        // a log cannot act on the terminal.
        BytesCase{"ControlBytesAsGlyphs",
                  "a\x1b[2Jb\x08"
                  "c\x01"
                  "d\r\n",
                  {"a←[2Jb◘c☺d"},
                  0},
        BytesCase{"BellRingsAndShowsNothing",
                  "ring\x07"
                  "bell\r\n",
                  {"ringbell"},
                  1},
        // A line that ends exactly in column 80 leaves no empty row behind it.
        BytesCase{"Line80Characters", repeated(80) + "\r\nnext\r\n", {repeated(80), "next"}, 0},
        BytesCase{
            "Line81Characters", repeated(81) + "\r\nnext\r\n", {repeated(80), "0", "next"}, 0},
        // From column 76 a tab fills the row; the next byte starts the next row.
        BytesCase{
            "TabNearTheRowEnd", std::string(75, 'a') + "\tX\r\n", {std::string(75, 'a'), "X"}, 0},
        BytesCase{"Line300Characters",
                  repeated(300) + "\r\n",
                  {repeated(300).substr(0, 80), repeated(300).substr(80, 80),
                   repeated(300).substr(160, 80), repeated(300).substr(240)},
                  0}),
    [](const testing::TestParamInfo<BytesCase>& param_info) {
      return std::string(param_info.param.name);
    });

// A line past what one line may hold (32,766 characters) fails the read:
// the file notice, and the board is as it was.
TEST(ViewerFailure, LineOf40000CharactersGivesTheFileNotice) {
  Scenario s;
  s.dir.write(purged.file, "short\r\n" + std::string(40000, 'x') + "\r\nafter\r\n");
  s.dir.write("callers.log", "kept\r\n");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("a");
  EXPECT_EQ(s.run(), 0);
  expect_file_notice(s.console);
  EXPECT_EQ(s.display.bells, 1);
  EXPECT_EQ(snapshot(s.dir), before);
}

// A missing log: the interpreter cleared the screen, the file notice
// follows and nothing of the view was written.
TEST(ViewerFailure, MissingLogGivesTheFileNoticeAndWritesNothingOfTheView) {
  Scenario s;
  s.dir.write("callers.log", "kept\r\n");
  s.dir.write("zurora.cfg", "mailer.log\r\n");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("a");
  EXPECT_EQ(s.run(), 0);
  expect_file_notice(s.console);
  EXPECT_EQ(s.display.releases, 1);  // the interpreter's cls
  EXPECT_EQ(s.display.bells, 1);
  EXPECT_EQ(snapshot(s.dir), before);
}

TEST(ViewerFailure, MissingLogWritesNoHeadingToRedirectedOutput) {
  Scenario s;
  s.display.set_stream(true);
  s.dir.write("callers.log", "kept\r\n");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("a");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(snapshot(s.dir), before);
  EXPECT_NE(s.display.stream_out.find("File not found"), std::string::npos);
  EXPECT_EQ(s.display.stream_out.find("Contents of"), std::string::npos) << s.display.stream_out;
}

TEST(ViewerFailure, LogNameThatIsADirectoryGivesTheFileNotice) {
  Scenario s;
  std::filesystem::create_directory(s.dir.path() + "/qvpurged.usr");
  s.dir.write("qvpurged.usr/inside.txt", "kept\r\n");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("a");
  EXPECT_EQ(s.run(), 0);
  expect_file_notice(s.console);
  EXPECT_EQ(snapshot(s.dir), before);
}

// The board's files may be in capitals: CALLERS.LOG is the callers log.
TEST(ViewerNames, FileInOtherCapitalisationIsShown) {
  Scenario s;
  s.dir.write("CALLERS.LOG", "upper case name\r\n");
  s.keyboard.type("D");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.row(1), "Contents of CALLERS.LOG:");
  EXPECT_EQ(s.row(3), "upper case name");
  EXPECT_EQ(s.row(6), "Do you wish to Erase callers.log");
  EXPECT_EQ(s.display.bells, 0);
}

}  // namespace
