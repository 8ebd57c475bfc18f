// The erase dialog after a view: which answers decline, which erase, what
// is left on disk, how the two questions stand on the screen, an erase that
// fails (a read-only log, a log another program deleted, wrote to, holds
// open or replaced meanwhile), and Ctrl-C at a question.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scenario/log_fixtures.h"
#include "support/board.h"

namespace {

using log_fixtures::expect_file_notice;
using log_fixtures::expect_menu;
using log_fixtures::snapshot;
using namespace std::chrono_literals;
using support::color_runs;
using support::Scenario;

const std::string second_question = "Are you sure you wanna erase it? ";

// A board with the heysysop log and neighbours that must never be touched.
void write_board(const support::ScratchDir& dir) {
  dir.write("heysysop.log", "sysop, are you there?\r\n");
  dir.write("callers.log", "a caller\r\n");
  dir.write("heysysop.bak", "a copy\r\n");
  dir.write("zurora.cfg", "heysysop.log\r\n");
}

// The snapshot of a board written by write_board, less the heysysop log.
std::string board_without_heysysop() {
  support::ScratchDir other;
  write_board(other);
  std::filesystem::remove(other.path() + "/heysysop.log");
  const std::string out = snapshot(other);
  return out;
}

struct AnswerCase {
  std::string first;
  std::optional<std::string> second;  // none: the first answer declined
  bool erased = false;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << '"' << c.first << '"';
  if (c.second) *os << " then \"" << *c.second << '"';
}

std::vector<AnswerCase> answer_cases() {
  std::vector<AnswerCase> cases;
  // The answers count as the prompt cleans them: " n " is "n", "  y " and
  // a quoted y are "y".
  for (const char* first : {"", "n", " n "}) cases.push_back({first, std::nullopt});
  for (const char* first : {"N", "y", "Y", "yes", "no"})
    for (const char* second : {"y", "Y", "yes", "n", ""})
      cases.push_back({first, std::string(second), std::string(second) == "y"});
  cases.push_back({"yes", std::string("  y "), true});
  cases.push_back({"yes", std::string("\"y\""), true});
  return cases;
}

class EraseDialogAnswers : public testing::TestWithParam<AnswerCase> {};

// The log goes only on exactly "y" at the second question; every outcome
// ends at the menu with nothing else touched and no bell.
TEST_P(EraseDialogAnswers, WhatIsLeftOnDisk) {
  const AnswerCase& c = GetParam();
  Scenario s;
  write_board(s.dir);
  const std::string before = snapshot(s.dir);
  std::string keys = "c" + c.first + "\r";
  if (c.second) keys += *c.second + "\r";
  s.keyboard.type(keys);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.dir.exists("heysysop.log"), !c.erased);
  EXPECT_EQ(snapshot(s.dir), c.erased ? board_without_heysysop() : before);
  expect_menu(s.console);
  EXPECT_EQ(s.display.bells, 0);
}

INSTANTIATE_TEST_SUITE_P(EraseDialog, EraseDialogAnswers, testing::ValuesIn(answer_cases()));

// A first answer that does not decline leads to the second question, in
// green at column 1 of the next row; the first is magenta with its answer.
TEST(EraseDialogScreen, SecondQuestionOnTheNextRowInGreen) {
  for (const char* first : {"N", "yes", "y"}) {
    SCOPED_TRACE(first);
    Scenario s;
    write_board(s.dir);
    s.keyboard.type(std::string("c") + first + "\r");
    EXPECT_EQ(s.run(), 0);
    const std::string question = "Do you wish to Erase heysysop.log ";
    const int asked = static_cast<int>(question.size() + std::string(first).size());
    EXPECT_EQ(s.row(3), "sysop, are you there?");
    EXPECT_EQ(s.row(4), "");
    EXPECT_EQ(s.row(5), "");
    EXPECT_EQ(s.row(6), question + first);
    EXPECT_EQ(s.colors(6).substr(0, asked * 2), color_runs({{asked, "50"}}));
    EXPECT_EQ(s.row(7), support::trim_right(second_question));
    EXPECT_EQ(s.colors(7).substr(0, second_question.size() * 2),
              color_runs({{static_cast<int>(second_question.size()), "20"}}));
    EXPECT_EQ(s.console.screen().row(), 7);
    EXPECT_EQ(s.console.screen().column(), static_cast<int>(second_question.size()) + 1);
  }
}

TEST(EraseDialogScreen, SecondAnswerEchoedInGreen) {
  Scenario s;
  write_board(s.dir);
  s.keyboard.type("cyes\rmaybe");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.row(7), second_question + "maybe");
  const int asked = static_cast<int>(second_question.size()) + 5;
  EXPECT_EQ(s.colors(7).substr(0, asked * 2), color_runs({{asked, "20"}}));
}

// The callers log keeps the cursor behind the first answer: the second
// question follows on the same row.
TEST(EraseDialogScreen, CallersSecondQuestionRightAfterTheFirstAnswer) {
  Scenario s;
  s.dir.write("callers.log", "a caller\r\n");
  s.keyboard.type("dyes\r");
  EXPECT_EQ(s.run(), 0);
  const std::string first = "Do you wish to Erase callers.log yes";
  EXPECT_EQ(s.row(6), first + support::trim_right(second_question));
  EXPECT_EQ(s.colors(6).substr(0, (first.size() + second_question.size()) * 2),
            color_runs({{static_cast<int>(first.size()), "50"},
                        {static_cast<int>(second_question.size()), "20"}}));
  EXPECT_EQ(s.row(7), "");
}

// Enter after Home leaves the cursor at the start of the answer: the
// second question is written from there, over the answer.
TEST(EraseDialogScreen, CallersSecondQuestionFromTheEditPosition) {
  Scenario s;
  s.dir.write("callers.log", "a caller\r\n");
  s.keyboard.type("dyes");
  s.keyboard.press(console::Key::extended(console::scan::home));
  s.keyboard.type("\r");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.row(6), "Do you wish to Erase callers.log " + support::trim_right(second_question));
  EXPECT_EQ(s.colors(6).substr(66, 2), "20");
}

// Past column 80 the second question simply goes on on the next row; on
// row 24 that scrolls the text area. "y" then still erases.
TEST(EraseDialogScreen, CallersSecondQuestionWrapsPastColumn80) {
  for (int lines : {1, 19}) {
    SCOPED_TRACE(std::to_string(lines) + " lines");
    Scenario s;
    s.dir.write("callers.log", log_fixtures::numbered_log(lines));
    const std::string answer = "abcdefghijklmnopqrst";
    s.keyboard.type("d" + answer + "\r");
    EXPECT_EQ(s.run(), 0);
    const std::string first = "Do you wish to Erase callers.log " + answer;
    const std::size_t fits = 80 - first.size();
    const int row = lines == 1 ? 6 : 23;  // the 19-line log asks on row 24, then scrolls
    EXPECT_EQ(s.row(row), first + second_question.substr(0, fits));
    EXPECT_EQ(s.row(row + 1), support::trim_right(second_question.substr(fits)));
    EXPECT_EQ(s.colors(row + 1).substr(0, 2), "20");
    EXPECT_EQ(s.console.screen().row(), row + 1);
    EXPECT_EQ(s.console.screen().column(), static_cast<int>(second_question.size() - fits) + 1);
    EXPECT_EQ(s.row(row - 3), log_fixtures::line_text(lines));
  }
  Scenario s;
  s.dir.write("callers.log", log_fixtures::numbered_log(19));
  s.keyboard.type("dabcdefghijklmnopqrst\ry\r");
  EXPECT_EQ(s.run(), 0);
  EXPECT_FALSE(s.dir.exists("callers.log"));
  expect_menu(s.console);
}

// For every catalogue log "N" is no decline; the second "y" erases it.
TEST(EraseDialogErase, CallersLogInCapitalsErasedByItsOwnName) {
  Scenario s;
  s.dir.write("CALLERS.LOG", "a caller\r\n");
  s.dir.write("callers.bak", "kept\r\n");
  s.keyboard.type("dN\ry\r");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.dir.listing(), "callers.bak\n");
  expect_menu(s.console);
}

// With both spellings on disk the exact name is the log, and only it goes.
TEST(EraseDialogErase, ExactNameBeforeOtherCapitalisation) {
  if (support::on_windows()) GTEST_SKIP() << "Windows' names are one file in any capitalisation";
  Scenario s;
  s.dir.write("callers.log", "lower\r\n");
  s.dir.write("CALLERS.LOG", "upper\r\n");
  s.keyboard.type("dno\ry\r");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.dir.listing(), "CALLERS.LOG\n");
  EXPECT_EQ(s.dir.read("CALLERS.LOG"), "upper\r\n");
}

// A read-only log is never erased: the file notice, and the board is as it was.
TEST(EraseDialogFailure, ReadOnlyLogGivesTheFileNoticeAndStays) {
  Scenario s;
  write_board(s.dir);
  std::filesystem::permissions(s.dir.path() + "/heysysop.log", std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write | std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  const std::string before = snapshot(s.dir);
  s.keyboard.type("cyes\ry\r");
  EXPECT_EQ(s.run(), 0);
  expect_file_notice(s.console);
  EXPECT_EQ(s.display.bells, 1);
  EXPECT_EQ(snapshot(s.dir), before);
}

// Another program deletes the log while the second question waits: the
// "y" then finds nothing to erase, the file notice shows, and the rest of
// the board is untouched.
TEST(EraseDialogFailure, LogThatVanishedBeforeTheYGivesTheFileNotice) {
  support::Scenario b;
  write_board(b.dir);
  b.keyboard.type("cyes\r");
  b.keyboard.type_after(2s, "y\r", [&b] { std::filesystem::remove(b.dir.path() + "/heysysop.log"); });
  EXPECT_EQ(b.run(), 0);
  expect_file_notice(b.console);
  EXPECT_EQ(b.display.bells, 1);
  EXPECT_EQ(snapshot(b.dir), board_without_heysysop());
}

// What a board node does to the heysysop log while the second question
// waits: done to the board the program runs on just before the "y", and to
// a fresh board for the snapshot expected afterwards.
struct WriterCase {
  const char* name;
  std::function<void(const support::ScratchDir&)> change;
  bool holds_open = false;  // the node keeps the log open for appending through the "y"
};

void append(const support::ScratchDir& dir, const std::string& name, const std::string& bytes) {
  std::ofstream(dir.path() + "/" + name, std::ios::binary | std::ios::app) << bytes;
}

const WriterCase writer_cases[] = {
    {"AppendsALine", [](const support::ScratchDir& dir) { append(dir, "heysysop.log", "a new caller\r\n"); }},
    {"RenamesItAwayAndStartsANewOne",
     [](const support::ScratchDir& dir) {
       std::filesystem::rename(dir.path() + "/heysysop.log", dir.path() + "/heysysop.old");
       dir.write("heysysop.log", "a new caller\r\n");
     }},
    {"HoldsItOpenAndWritesAfterTheY", [](const support::ScratchDir&) {}, true},
};

// For the heysysop log (key c) and the mailer log (key i, which names it).
struct WriterRun {
  const char* key;
  WriterCase writer;
};

void PrintTo(const WriterRun& c, std::ostream* os) { *os << c.key << " " << c.writer.name; }

class EraseDialogWriter : public testing::TestWithParam<WriterRun> {};

// The "y" deletes nothing unless the log is the file shown, unchanged and
// open nowhere else: the file notice, and the board is as the node left it,
// every line it wrote there, after the "y" too.
TEST_P(EraseDialogWriter, KeepsEveryLineTheNodeWrote) {
  const WriterRun& c = GetParam();
  Scenario s;
  write_board(s.dir);
  std::unique_ptr<support::HeldOpen> holder;
  s.keyboard.type(std::string(c.key) + "yes\r");
  s.keyboard.type_after(2s, "y\r", [&] {
    c.writer.change(s.dir);
    if (c.writer.holds_open) holder = std::make_unique<support::HeldOpen>(s.dir.path() + "/heysysop.log");
  });
  EXPECT_EQ(s.run(), 0);
  expect_file_notice(s.console);
  const std::string next = "the node's next line\r\n";
  if (c.writer.holds_open) {
    ASSERT_TRUE(holder && holder->is_open());
    ASSERT_TRUE(holder->append(next));
    holder.reset();
  }
  support::ScratchDir expected;
  write_board(expected);
  c.writer.change(expected);
  if (c.writer.holds_open) append(expected, "heysysop.log", next);
  const std::string want = snapshot(expected);
  EXPECT_EQ(snapshot(s.dir), want);
}

INSTANTIATE_TEST_SUITE_P(EraseDialog, EraseDialogWriter,
                         testing::Values(WriterRun{"c", writer_cases[0]}, WriterRun{"c", writer_cases[1]},
                                         WriterRun{"c", writer_cases[2]}, WriterRun{"i", writer_cases[0]},
                                         WriterRun{"i", writer_cases[1]}, WriterRun{"i", writer_cases[2]}),
                         [](const testing::TestParamInfo<WriterRun>& param_info) {
                           return std::string(param_info.param.key[0] == 'c' ? "Heysysop" : "Mailer") +
                                  param_info.param.writer.name;
                         });

// The view ends at a 1Ah, and what lies after it belongs to the file shown:
// "y" deletes it. A line the board adds behind the 1Ah meanwhile keeps it.
TEST(EraseDialogWriterAfterEndMark, LogEndingAtA1AhGoesUnlessWrittenTo) {
  for (const bool written : {false, true}) {
    SCOPED_TRACE(written ? "written to" : "unchanged");
    Scenario s;
    write_board(s.dir);
    s.dir.write("heysysop.log", "sysop, are you there?\r\n\x1A" "after the mark\r\n");
    s.keyboard.type("cyes\r");
    s.keyboard.type_after(2s, "y\r", [&] {
      if (written) append(s.dir, "heysysop.log", "a new caller\r\n");
    });
    EXPECT_EQ(s.run(), 0);
    if (written) {
      expect_file_notice(s.console);
      EXPECT_EQ(s.dir.read("heysysop.log"), "sysop, are you there?\r\n\x1A" "after the mark\r\na new caller\r\n");
    } else {
      expect_menu(s.console);
      EXPECT_EQ(snapshot(s.dir), board_without_heysysop());
    }
  }
}

struct BreakCase {
  const char* name;
  std::string keys;                                   // up to the Ctrl-C
  bool home_first;                                    // Home before the Ctrl-C
  int row;                                            // where "*Break*" ends up
  std::string text;                                   // that row
  console::Key breaker = console::Key::character(3);  // Ctrl-C
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class EraseDialogBreak : public testing::TestWithParam<BreakCase> {};

// Ctrl-C at a question ends the program: "*Break*" after the typed text,
// "Hit any key to return to system" on the next row, and after a key the
// program ends with status 0 without erasing anything or showing the menu.
TEST_P(EraseDialogBreak, EndsTheProgramAndKeepsTheLog) {
  const BreakCase& c = GetParam();
  Scenario s;
  write_board(s.dir);
  const std::string before = snapshot(s.dir);
  s.keyboard.type(c.keys);
  if (c.home_first) s.keyboard.press(console::Key::extended(console::scan::home));
  s.keyboard.press(c.breaker);
  s.keyboard.type("y\r");  // discarded: typed after the break
  s.keyboard.type_after(500ms, "z");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.row(c.row), c.text);
  EXPECT_EQ(s.row(c.row + 1), "Hit any key to return to system");
  for (int r = c.row + 2; r <= 25; ++r) EXPECT_EQ(s.row(r), "") << "row " << r;
  EXPECT_EQ(s.row(3), "sysop, are you there?");
  EXPECT_TRUE(s.keyboard.empty());  // the key that ended it was read
  EXPECT_EQ(snapshot(s.dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    EraseDialog, EraseDialogBreak,
    testing::Values(
        BreakCase{"AtTheFirstQuestion", "cab", false, 6,
                  "Do you wish to Erase heysysop.log ab*Break*"},
        BreakCase{"AtTheSecondQuestion", "cyes\rno", false, 7, second_question + "no*Break*"},
        BreakCase{"BeforeTyping", "c", false, 6, "Do you wish to Erase heysysop.log *Break*"},
        // "*Break*" goes after the typed text, wherever the cursor was.
        BreakCase{"AfterHome", "cabc", true, 6, "Do you wish to Erase heysysop.log abc*Break*"},
        BreakCase{"CtrlBreak", "cyes\rn", false, 7, second_question + "n*Break*",
                  console::Key::ctrl_break()}),
    [](const testing::TestParamInfo<BreakCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
