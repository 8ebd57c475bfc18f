// The mailer command (key I) on a scratch board: the path from the last
// line of zurora.cfg, the log shown without heading in cyan, its erase
// dialog, the failures that end in the file notice with the board as it
// was, a failed read whose file the next mailer command closes, and a log
// on a drive the drive map adds.
// Later commands arrive as timed keys 1.2 s apart, after any notice before
// them has gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scenario/log_fixtures.h"
#include "support/board.h"

namespace {

using log_fixtures::expect_file_notice;
using log_fixtures::expect_menu;
using log_fixtures::line_text;
using log_fixtures::numbered_log;
using log_fixtures::snapshot;
using namespace std::chrono_literals;
using support::color_runs;
using support::Scenario;

const std::string mailer_question = "Do you wish to Erase the file? ";

// Logs the configuration could name, each saying which it is.
void write_logs(const support::ScratchDir& dir) {
  dir.write("first.log", "the first log\r\n");
  dir.write("second.log", "the second log\r\n");
  dir.write("mailer.log", "the mailer log\r\nsecond line\r\n");
  std::filesystem::create_directories(dir.path() + "/mail1234/mail5678");
  dir.write("mail1234/mail5678/abc.log", "the deep log\r\n");
  dir.write("  mailer.log", "the log with blanks\r\n");
  dir.write("mail1234/mail5678/abcdef.log", "the long-named log\r\n");
  dir.write("mlog", "the log without extension\r\n");
}

struct ConfigCase {
  const char* name;
  std::string config;
  std::string path;   // mailer_path afterwards
  std::string shown;  // row 1
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class MailerConfig : public testing::TestWithParam<ConfigCase> {};

TEST_P(MailerConfig, LastLineNamesTheLog) {
  const ConfigCase& c = GetParam();
  Scenario s;
  write_logs(s.dir);
  s.dir.write("zurora.cfg", c.config);
  const std::string before = snapshot(s.dir);
  s.keyboard.type("i");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.program().mailer_path, c.path);
  EXPECT_EQ(s.row(1), c.shown);
  EXPECT_EQ(s.display.bells, 0);
  EXPECT_EQ(snapshot(s.dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Mailer, MailerConfig,
    testing::Values(
        ConfigCase{"ThirdOfThreeLines", "first.log\r\nsecond.log\r\nmailer.log\r\n", "mailer.log",
                   "the mailer log"},
        ConfigCase{"LastLineWithoutLineEnd", "first.log\r\nmailer.log", "mailer.log",
                   "the mailer log"},
        // Only the first 25 characters of a 30-character line count.
        ConfigCase{"ThirtyCharactersCutTo25", "first.log\r\nmail1234/mail5678/abc.logEXTRA\r\n",
                   "mail1234/mail5678/abc.log", "the deep log"},
        ConfigCase{"BackslashesSeparateToo", "mail1234\\mail5678\\abc.log\r\n",
                   "mail1234\\mail5678\\abc.log", "the deep log"},
        // The working directory is the current directory of drive C:.
        ConfigCase{"CurrentDrive", "C:MAILER.LOG\r\n", "C:MAILER.LOG", "the mailer log"},
        // Blanks that end a name are padding, with an extension or without.
        ConfigCase{"NoExtensionTrailingBlanks", "mlog   \r\n", "mlog   ", "the log without extension"},
        ConfigCase{"ExtensionTrailingBlanks", "mailer.log   \r\n", "mailer.log   ", "the mailer log"},
        // Leading blanks are part of the path.
        ConfigCase{"LeadingBlanksKept", "  mailer.log\r\n", "  mailer.log", "the log with blanks"}),
    [](const testing::TestParamInfo<ConfigCase>& param_info) {
      return std::string(param_info.param.name);
    });

// No heading and no empty line: the lines from row 1 in cyan, two empty
// lines and the mailer log's own question in magenta.
TEST(MailerScreen, ShownWithoutHeadingInCyan) {
  Scenario s;
  write_logs(s.dir);
  s.dir.write("zurora.cfg", "mailer.log\r\n");
  s.keyboard.type("I");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.row(1), "the mailer log");
  EXPECT_EQ(s.colors(1).substr(0, 28), color_runs({{14, "30"}}));
  EXPECT_EQ(s.row(2), "second line");
  EXPECT_EQ(s.colors(2).substr(0, 22), color_runs({{11, "30"}}));
  EXPECT_EQ(s.row(3), "");
  EXPECT_EQ(s.row(4), "");
  EXPECT_EQ(s.row(5), support::trim_right(mailer_question));
  EXPECT_EQ(s.colors(5).substr(0, mailer_question.size() * 2),
            color_runs({{static_cast<int>(mailer_question.size()), "50"}}));
  EXPECT_EQ(s.console.screen().row(), 5);
  EXPECT_EQ(s.console.screen().column(), static_cast<int>(mailer_question.size()) + 1);
  for (int r = 6; r <= 25; ++r) EXPECT_EQ(s.row(r), "") << "row " << r;
}

// Without a heading the first pause has lines 1 to 22 on rows 1 to 22 and
// the prompt on row 23.
TEST(MailerScreen, FirstPauseWithoutHeading) {
  Scenario s;
  s.dir.write("zurora.cfg", "mailer.log\r\n");
  s.dir.write("mailer.log", numbered_log(30));
  s.keyboard.type("i");
  EXPECT_EQ(s.run(), 0);
  for (int n = 1; n <= 22; ++n) {
    EXPECT_EQ(s.row(n), line_text(n)) << "row " << n;
    EXPECT_EQ(s.colors(n).substr(0, 2), "30") << "row " << n;
  }
  EXPECT_EQ(s.row(23), "<ENTER>");
  EXPECT_EQ(s.colors(23).substr(0, 16), color_runs({{8, "e0"}}));
  EXPECT_EQ(s.row(24), "");
}

// An empty mailer log: the question on the cleared screen at once.
TEST(MailerScreen, EmptyLogAsksAtOnce) {
  Scenario s;
  s.dir.write("zurora.cfg", "mailer.log\r\n");
  s.dir.write("mailer.log", "");
  s.keyboard.type("i");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.row(1), "");
  EXPECT_EQ(s.row(2), "");
  EXPECT_EQ(s.row(3), support::trim_right(mailer_question));
}

struct EraseCase {
  std::string first;
  std::optional<std::string> second;  // none: declined at the first
  bool erased;
};

void PrintTo(const EraseCase& c, std::ostream* os) {
  *os << '"' << c.first << '"';
  if (c.second) *os << " then \"" << *c.second << '"';
}

class MailerErase : public testing::TestWithParam<EraseCase> {};

// "N" declines for the mailer log too; an erase takes exactly the file the
// path names, in its directory, and nothing else. The path stays.
TEST_P(MailerErase, OnlyTheNamedFileGoesAndOnlyOnY) {
  const EraseCase& c = GetParam();
  Scenario s;
  write_logs(s.dir);
  s.dir.write("abc.log", "same name, other directory\r\n");
  s.dir.write("zurora.cfg", "mail1234/mail5678/abc.log\r\n");
  const std::string before = snapshot(s.dir);
  std::string keys = "i" + c.first + "\r";
  if (c.second) keys += *c.second + "\r";
  s.keyboard.type(keys);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.dir.exists("mail1234/mail5678/abc.log"), !c.erased);
  if (c.erased) {
    s.dir.write("mail1234/mail5678/abc.log", "the deep log\r\n");  // put back to compare the rest
  }
  EXPECT_EQ(snapshot(s.dir), before);
  EXPECT_EQ(s.program().mailer_path, "mail1234/mail5678/abc.log");
  expect_menu(s.console);
  EXPECT_EQ(s.display.bells, 0);
}

INSTANTIATE_TEST_SUITE_P(Mailer, MailerErase,
                         testing::Values(EraseCase{"", std::nullopt, false},
                                         EraseCase{"n", std::nullopt, false},
                                         EraseCase{"N", std::nullopt, false},
                                         EraseCase{"Y", "Y", false}, EraseCase{"yes", "n", false},
                                         EraseCase{"y", "yes", false}, EraseCase{"y", "y", true},
                                         EraseCase{"no", "y", true}));

struct FailureCase {
  const char* name;
  std::optional<std::string> config;  // none: no zurora.cfg
  std::string path;                   // mailer_path afterwards
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class MailerFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(MailerFailure, FileNoticeAndTheBoardAsItWas) {
  const FailureCase& c = GetParam();
  Scenario s;
  write_logs(s.dir);
  if (c.config) s.dir.write("zurora.cfg", *c.config);
  const std::string before = snapshot(s.dir);
  s.keyboard.type("i");
  EXPECT_EQ(s.run(), 0);
  expect_file_notice(s.console);
  EXPECT_EQ(s.display.bells, 1);
  EXPECT_EQ(s.program().mailer_path, c.path);
  EXPECT_EQ(snapshot(s.dir), before);
}

std::string every_byte() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes + bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Mailer, MailerFailure,
    testing::Values(
        FailureCase{"NoConfig", std::nullopt, ""}, FailureCase{"EmptyConfig", std::string(), ""},
        // The last line counts even when it is empty.
        FailureCase{"LastLineEmpty", std::string("mailer.log\r\n\r\n"), ""},
        FailureCase{"NamesNoFile", std::string("mailer.log\r\nnofile.log\r\n"), "nofile.log"},
        // Bytes 1 to 25 make two lines of control bytes; ^Z ends the file.
        FailureCase{"Binary", every_byte(),
                    std::string("\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19")},
        FailureCase{"NamesADirectory", std::string("mail1234\r\n"), "mail1234"},
        FailureCase{"OtherDrive", std::string("D:\\mailer.log\r\n"), "D:\\mailer.log"},
        // Cut at 25 characters the name is another, missing file.
        FailureCase{"CutShortNamesNoFile", std::string("mail1234/mail5678/abcdef.log\r\n"),
                    "mail1234/mail5678/abcdef."}),
    [](const testing::TestParamInfo<FailureCase>& param_info) {
      return std::string(param_info.param.name);
    });

// An empty zurora.cfg at a later mailer command leaves the path of the
// earlier one, so that log is shown again.
TEST(MailerPath, EmptyConfigAfterAnEarlierCommandShowsThatPathAgain) {
  support::Scenario b;
  write_logs(b.dir);
  b.dir.write("zurora.cfg", "mailer.log\r\n");
  b.keyboard.type("i\r");  // view and decline
  b.keyboard.type_after(1200ms, "i", [&b] { b.dir.write("zurora.cfg", ""); });
  EXPECT_EQ(b.run(), 0);
  EXPECT_EQ(b.program().mailer_path, "mailer.log");
  EXPECT_EQ(b.row(1), "the mailer log");
  EXPECT_EQ(b.row(5), support::trim_right(mailer_question));
  EXPECT_EQ(b.display.bells, 0);
}

// A read that fails, of the mailer log or of zurora.cfg itself, leaves
// that file open; the next mailer command closes it first, as a view does,
// so it shows the log zurora.cfg now names.
TEST(MailerPath, FailedReadLeavesNoFileOpenForTheNextMailerCommand) {
  const std::string too_long = std::string(40000, 'x') + "\r\n";
  for (const bool config_fails : {false, true}) {
    SCOPED_TRACE(config_fails ? "zurora.cfg" : "the mailer log");
    support::Scenario b;
    write_logs(b.dir);
    b.dir.write("bad.log", too_long);
    b.dir.write("zurora.cfg", config_fails ? too_long : "bad.log\r\n");
    b.keyboard.type("i");
    b.keyboard.type_after(1200ms, "i", [&b] { b.dir.write("zurora.cfg", "mailer.log\r\n"); });
    const std::string before = snapshot(b.dir);
    EXPECT_EQ(b.run(), 0);
    EXPECT_EQ(b.display.bells, 1);
    EXPECT_EQ(b.row(1), "the mailer log");
    EXPECT_EQ(b.row(5), support::trim_right(mailer_question));
    EXPECT_EQ(b.program().mailer_path, "mailer.log");
    b.dir.write("zurora.cfg", config_fails ? too_long : "bad.log\r\n");
    EXPECT_EQ(snapshot(b.dir), before);
  }
}

// The same after a view whose read failed.
TEST(MailerPath, FailedViewReadLeavesNoFileOpenForTheMailerCommand) {
  Scenario s;
  write_logs(s.dir);
  s.dir.write("qvpurged.usr", std::string(40000, 'x') + "\r\n");
  s.dir.write("zurora.cfg", "mailer.log\r\n");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("a");
  s.keyboard.type_after(1200ms, "i");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.display.bells, 1);
  EXPECT_EQ(s.row(1), "the mailer log");
  EXPECT_EQ(s.row(5), support::trim_right(mailer_question));
  EXPECT_EQ(snapshot(s.dir), before);
}

// A mailer log outside the board, on a drive the map adds: shown, and
// erased on "y" twice; nothing in the board changes. A drive whose folder
// is missing is a file notice, and nothing changes anywhere.
TEST(MailerPath, LogOnAMappedDrive) {
  if (support::on_windows()) GTEST_SKIP() << "the drive letters are Windows' own, never mapped";
  support::ScratchDir mail;  // the working directory is now this one
  mail.write("MAILER.LOG", "the log on drive D\r\n");
  Scenario s;
  const support::ScopedDriveMap map("D=" + mail.path() + ",E=" + mail.path() + "/missing");
  write_logs(s.dir);
  s.dir.write("zurora.cfg", "D:\\MAILER.LOG\r\n");
  const std::string board = snapshot(s.dir);
  s.keyboard.type("i");
  s.keyboard.type_after(1200ms, "y\ry\r");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.display.bells, 0);
  expect_menu(s.console);
  EXPECT_FALSE(mail.exists("MAILER.LOG"));
  EXPECT_EQ(snapshot(s.dir), board);

  mail.write("MAILER.LOG", "the log on drive D\r\n");
  const std::string kept = snapshot(mail);
  Scenario missing;
  write_logs(missing.dir);
  missing.dir.write("zurora.cfg", "E:\\MAILER.LOG\r\n");
  const std::string before = snapshot(missing.dir);
  missing.keyboard.type("i");
  missing.keyboard.type_after(2s, "y\ry\r");
  EXPECT_EQ(missing.run(), 0);
  EXPECT_EQ(missing.display.bells, 1);
  expect_menu(missing.console);
  EXPECT_EQ(snapshot(missing.dir), before);
  EXPECT_EQ(snapshot(mail), kept);
}

// "..\\" climbs from the board's place on drive C:: a mailer log just above
// the board is shown, and erased on "y" twice. Where the board's folder is
// C:'s own, nothing lies above it: a file notice, and nothing changes, even
// where a file of that name lies just above.
TEST(MailerPath, DotDotClimbsFromTheBoardNeverAboveItsDrive) {
  for (const bool board_is_c : {false, true}) {
    if (board_is_c && support::on_windows()) continue;  // the drive letters are Windows' own
    SCOPED_TRACE(board_is_c ? "C: is the board's folder" : "C: is the host's root");
    Scenario s;
    s.dir.write("mailer.log", "above the board\r\n");
    std::filesystem::create_directory(s.dir.path() + "/board");
    s.dir.write("board/zurora.cfg", "..\\mailer.log\r\n");
    const std::string before = snapshot(s.dir);
    std::optional<support::ScopedDriveMap> map;
    if (board_is_c) map.emplace("C=" + s.dir.path() + "/board");
    std::filesystem::current_path(s.dir.path() + "/board");
    s.keyboard.type("i");
    s.keyboard.type_after(2s, "y\ry\r");
    EXPECT_EQ(s.run(), 0);
    std::filesystem::current_path(s.dir.path());
    EXPECT_EQ(s.display.bells, board_is_c ? 1 : 0);
    expect_menu(s.console);
    EXPECT_EQ(s.program().mailer_path, "..\\mailer.log");
    EXPECT_EQ(s.dir.exists("mailer.log"), board_is_c);
    if (board_is_c) {
      EXPECT_EQ(snapshot(s.dir), before);
    }
  }
}

// The mailer log cannot be printed: I and i only view it, and no key
// prints it.
TEST(MailerScreen, NothingPrintsTheMailerLog) {
  support::CapturedPrinter printer;
  Scenario s;
  s.use_printer(printer.path());
  write_logs(s.dir);
  s.dir.write("zurora.cfg", "mailer.log\r\n");
  s.keyboard.type("i\rI\r");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(printer.take(), "");
  expect_menu(s.console);
}

}  // namespace
