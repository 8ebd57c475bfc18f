// The print jobs E to H on a scratch board with real printer devices: one
// whose bytes the test reads (exactly what reached the paper), the same
// made exclusive as lp and usblp are, a file, one that refuses the job and
// a printer path that does not exist. The heading is the program's; the
// log's bytes are the interpreter's copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scenario/log_fixtures.h"
#include "support/board.h"

namespace {

using log_fixtures::expect_menu;
using log_fixtures::expect_printer_notice;
using log_fixtures::snapshot;
using support::CapturedPrinter;
using support::Scenario;

// The six heading lines as the printer gets them, each ended by CR LF.
std::string heading_bytes(const std::string& heading) {
  const std::string rule(58, '-');
  return rule + "\r\n" + "\r\n" + heading + "\r\n" + "\r\n" + rule + "\r\n" + "\r\n";
}

struct PrintCase {
  char key;
  const char* file;
  const char* heading;
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.key; }

const PrintCase print_cases[] = {
    {'e', "qvpurged.usr", "   P R I N T  O U T  O F  P U R G E D  U S E R S"},
    {'E', "qvpurged.usr", "   P R I N T  O U T  O F  P U R G E D  U S E R S"},
    {'f', "qvnewu.rep", "  P R I N T  O U T  O F  N E W  U S E R S  R E P L I E S"},
    {'F', "qvnewu.rep", "  P R I N T  O U T  O F  N E W  U S E R S  R E P L I E S"},
    {'g', "heysysop.log", "   P R I N T  O U T  O F  H E Y S Y S O P  L O G "},
    {'G', "heysysop.log", "   P R I N T  O U T  O F  H E Y S Y S O P  L O G "},
    {'h', "callers.log", "     P R I N T  O U T  O F  C A L L E R S  L O G"},
    {'H', "callers.log", "     P R I N T  O U T  O F  C A L L E R S  L O G"},
};

// Bytes a printer must get as they are: bare LF, lone CR, tab, form feed,
// code page 437 graphics, ^Z, and no line end at the very end.
const std::string awkward_log = std::string(
    "Caller one\r\nbare LF\nlone CR\rtab\there\r\n\xB3\xC4\xDA box\r\nfeed\x0C\x1A after ^Z", 62);

class PrintJobHeading : public testing::TestWithParam<PrintCase> {
 protected:
  CapturedPrinter printer;
  Scenario s;
};

// The heading, then the log's bytes unchanged, and nothing else; then the
// menu as the return to it draws it, with no notice and no bell.
TEST_P(PrintJobHeading, HeadingThenTheLogUnchanged) {
  const PrintCase& c = GetParam();
  s.use_printer(printer.path());
  s.dir.write(c.file, awkward_log);
  s.dir.write("other.log", "not printed\r\n");
  const std::string before = snapshot(s.dir);
  s.keyboard.type(std::string(1, c.key));
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(printer.take(), heading_bytes(c.heading) + awkward_log);
  expect_menu(s.console, /*with_clock_cells=*/true);
  EXPECT_EQ(s.console.cursor_row(), 23);
  EXPECT_EQ(s.console.cursor_column(), 1);
  // The redraw clears in the colours the menu left, 1 on 0, not 7 on 0.
  EXPECT_EQ(s.colors(23), support::color_runs({{80, "10"}}));
  EXPECT_EQ(s.display.bells, 0);
  EXPECT_EQ(s.program().armed, program::NoticeKind::printer);
  EXPECT_EQ(snapshot(s.dir), before);
}

INSTANTIATE_TEST_SUITE_P(PrintJob, PrintJobHeading, testing::ValuesIn(print_cases));

// Two jobs follow one another on the paper with no page break between.
TEST(PrintJobSequence, TwoJobsPrintTwoHeadingsAndTwoCopies) {
  CapturedPrinter printer;
  Scenario s;
  s.use_printer(printer.path());
  s.dir.write("qvpurged.usr", "purged one\r\n");
  s.dir.write("callers.log", "caller one\r\ncaller two\r\n");
  s.keyboard.type("eh");
  EXPECT_EQ(s.run(), 0);
  const std::string printed = printer.take();
  EXPECT_EQ(printed, heading_bytes(print_cases[0].heading) + "purged one\r\n" +
                         heading_bytes(print_cases[6].heading) + "caller one\r\ncaller two\r\n");
  EXPECT_EQ(printed.find('\f'), std::string::npos);
  expect_menu(s.console, true);
}

// A file that exists is a printer too: each print, heading and copy, is
// added to its end, after what it held.
TEST(PrintJobSequence, AFileGetsEachPrintAddedToItsEnd) {
  Scenario s;
  s.dir.write("printer.prn", "earlier print\r\n");
  s.use_printer(s.dir.path() + "/printer.prn");
  s.dir.write("qvpurged.usr", "purged one\r\n");
  s.dir.write("callers.log", awkward_log);
  s.keyboard.type("eh");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.dir.read("printer.prn"), "earlier print\r\n" + heading_bytes(print_cases[0].heading) +
                                           "purged one\r\n" +
                                           heading_bytes(print_cases[6].heading) + awkward_log);
  EXPECT_EQ(s.display.bells, 0);
  expect_menu(s.console, true);
}

// A printer that allows one open at a time, as the kernel's lp and usblp
// drivers do: the program holds it from the heading on, and the copy still
// follows the heading, whole, as one job.
TEST(PrintJobSequence, ExclusivePrinterGetsTheWholeJobInOrder) {
  if (support::on_windows()) GTEST_SKIP() << "a file printer's sharing is the program's own to say";
  CapturedPrinter printer;
  Scenario s;
  s.use_printer(printer.path());
  s.dir.write("callers.log", awkward_log);
  s.dir.write("qvpurged.usr", "purged one\r\n");
  // Once the program holds the device, nobody else can open it.
  s.display.on_release = [&printer] { printer.make_exclusive(); };
  const std::string before = snapshot(s.dir);
  s.keyboard.type("he");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(printer.take(), heading_bytes(print_cases[6].heading) + awkward_log +
                                heading_bytes(print_cases[0].heading) + "purged one\r\n");
  EXPECT_EQ(s.interpreter_output(), "        1 file(s) copied\n        1 file(s) copied\n");
  EXPECT_EQ(s.display.bells, 0);
  expect_menu(s.console, true);
  EXPECT_EQ(snapshot(s.dir), before);
}

// A log that is a FIFO: the interpreter refuses it at once in its own
// words instead of waiting for a writer, and the job ends with the heading.
TEST(PrintJobSequence, FifoLogIsRefusedAtOnce) {
  CapturedPrinter printer;
  Scenario s;
  s.use_printer(printer.path());
  if (!support::make_fifo(s.dir.path() + "/callers.log"))
    GTEST_SKIP() << "no FIFOs in this file system";
  const std::string before = snapshot(s.dir);
  s.keyboard.type("h");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(printer.take(), heading_bytes(print_cases[6].heading));
  EXPECT_EQ(s.interpreter_output(), "Access denied - CALLERS.LOG\n");
  EXPECT_EQ(s.display.bells, 0);
  expect_menu(s.console, true);
  EXPECT_EQ(snapshot(s.dir), before);
}

// The log is missing: the heading prints, the interpreter says so in its
// own words, and the job goes on to the menu without a notice.
TEST(PrintJobSequence, MissingLogPrintsTheHeadingOnlyAndNoNotice) {
  CapturedPrinter printer;
  Scenario s;
  s.use_printer(printer.path());
  s.dir.write("callers.log", "a caller\r\n");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("e");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(printer.take(), heading_bytes(print_cases[0].heading));
  EXPECT_NE(s.interpreter_output().find("File not found"), std::string::npos)
      << s.interpreter_output();
  EXPECT_EQ(s.display.bells, 0);
  expect_menu(s.console, true);
  EXPECT_EQ(snapshot(s.dir), before);
}

// Out of paper at the first heading line (on Windows, no printer at the
// open): the printer notice, and the interpreter is never asked to copy.
TEST(PrintJobFailure, PaperOutGivesThePrinterNoticeWithoutTheCopy) {
  Scenario s;
  s.use_printer(support::refusing_printer());
  s.dir.write("qvpurged.usr", "purged one\r\n");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("E");
  EXPECT_EQ(s.run(), 0);
  expect_printer_notice(s.console);
  EXPECT_EQ(s.display.bells, 1);
  EXPECT_EQ(s.display.releases, 0);
  EXPECT_EQ(s.interpreter_output(), "");
  EXPECT_EQ(snapshot(s.dir), before);
}

// No printer at the configured path: the printer notice, nothing printed,
// and no file is made under the printer's name.
TEST(PrintJobFailure, MissingPrinterGivesThePrinterNoticeAndCreatesNothing) {
  Scenario s;
  s.use_printer(s.dir.path() + "/lp0");
  s.dir.write("callers.log", "a caller\r\n");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("h");
  EXPECT_EQ(s.run(), 0);
  expect_printer_notice(s.console);
  EXPECT_EQ(s.display.releases, 0);
  EXPECT_EQ(s.interpreter_output(), "");
  EXPECT_FALSE(s.dir.exists("lp0"));
  EXPECT_EQ(snapshot(s.dir), before);
}

// After a notice the next job tries the same printer again and the menu
// is back in between.
TEST(PrintJobFailure, MenuReturnsAfterThePrinterNotice) {
  Scenario s;
  s.use_printer(support::refusing_printer());
  s.dir.write("qvpurged.usr", "purged one\r\n");
  s.keyboard.type("e");
  s.keyboard.pause(std::chrono::milliseconds(1100));
  const std::string before = snapshot(s.dir);
  EXPECT_EQ(s.run(), 0);
  expect_menu(s.console);
  EXPECT_EQ(s.display.bells, 1);
  EXPECT_EQ(snapshot(s.dir), before);
}

// The open printer goes to the interpreter only for a print command's
// copy: never to the "cls" of a view or of the exit after it.
TEST(PrintJobChannel, OnlyThePrintCommandsCopyGetsThePrinter) {
  if (support::on_windows())
    GTEST_SKIP() << "counts the interpreter's descriptors in /proc, with a shell script";
  CapturedPrinter printer;
  Scenario s;
  s.use_printer(printer.path());
  s.dir.write("callers.log", "a caller\r\n");
  s.dir.write("records.sh",
              "#!/bin/sh\n"
              "echo \"$2 ${ZURORA_PRINTER_FD:-none} $(ls /proc/$$/fd | wc -l)\" >> runs\n");
  std::filesystem::permissions(s.dir.path() + "/records.sh", std::filesystem::perms::owner_all);
  const support::ScopedEnv comspec("COMSPEC", s.dir.path() + "/records.sh");
  s.keyboard.type("h");
  s.keyboard.type("d\r");
  s.keyboard.type("x");
  EXPECT_EQ(s.run(), 0);
  // Each run: its line, the descriptor named, how many it has open.
  std::istringstream runs(s.dir.read("runs"));
  std::vector<std::pair<std::string, int>> seen;
  for (std::string line; std::getline(runs, line);) {
    const auto count = line.rfind(' ');
    const auto fd = line.rfind(' ', count - 1);
    seen.emplace_back(line.substr(0, count), std::stoi(line.substr(count + 1)));
    EXPECT_EQ(line.substr(fd + 1, count - fd - 1) == "none", line.rfind("cls", 0) == 0) << line;
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first.rfind("COPY CALLERS.LOG PRN: ", 0), 0u);
  EXPECT_EQ(seen[1].first, "cls none");
  EXPECT_EQ(seen[2].first, "cls none");
  // The copy has one descriptor more: the printer.
  EXPECT_EQ(seen[0].second, seen[1].second + 1);
  EXPECT_EQ(seen[2].second, seen[1].second);
}

// The interpreter script the README shows, taken from it as written: it
// prints the log whatever the case of its name on disk, where the command
// line names it in upper case.
TEST(PrintJobChannel, TheReadmesInterpreterScriptPrintsALogInAnyCase) {
  if (support::on_windows()) GTEST_SKIP() << "a shell script";
  std::ifstream readme(std::string(ZURORA_SOURCE_DIR) + "/README.md");
  std::string line, script;
  while (std::getline(readme, line) && line != "<!-- a COMSPEC script -->") {
  }
  while (std::getline(readme, line) && (line.empty() || line.rfind("    ", 0) == 0))
    if (!line.empty()) script += line.substr(4) + "\n";
  ASSERT_EQ(script.rfind("#!/bin/sh\n", 0), 0u) << "no script after the README's marker";
  CapturedPrinter printer;
  Scenario s;
  s.use_printer(printer.path());
  s.dir.write("callers.log", "caller one\r\ncaller two\r\n");
  s.dir.write("comspec.sh", script);
  std::filesystem::permissions(s.dir.path() + "/comspec.sh", std::filesystem::perms::owner_all);
  const support::ScopedEnv comspec("COMSPEC", s.dir.path() + "/comspec.sh");
  s.keyboard.type("h");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(printer.take(), heading_bytes(print_cases[6].heading) + "caller one\r\ncaller two\r\n");
  expect_menu(s.console, true);
}

}  // namespace
