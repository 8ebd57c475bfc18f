// The failure notices on a scratch board: the two notice screens cell for
// cell, the bell, how long a notice stays (until the next clock tick or a
// key, which then runs at the menu), which notice shows after which
// command, and a failure before anything is armed, which ends the program.
// Later commands arrive as timed keys 1.2 s apart, after the notice before
// them has gone; a notice whose pause finds no more keys is the last screen.
#include <gtest/gtest.h>

#include <string>

#include "console/clock_timer.h"
#include "scenario/log_fixtures.h"
#include "support/board.h"

namespace {

using log_fixtures::expect_file_notice;
using log_fixtures::expect_menu;
using log_fixtures::expect_printer_notice;
using log_fixtures::snapshot;
using namespace std::chrono_literals;
using program::NoticeKind;
using support::Scenario;
using support::ScopedEnv;

void write_board(const support::ScratchDir& dir) {
  dir.write("callers.log", "a caller\r\n");
  dir.write("zurora.cfg", "mailer.log\r\n");
}

TEST(NoticeScreen, FileNoticeCellForCellWithOneBeep) {
  Scenario s;
  write_board(s.dir);
  const std::string before = snapshot(s.dir);
  s.keyboard.type("a");  // no purged users log
  EXPECT_EQ(s.run(), 0);
  expect_file_notice(s.console);
  EXPECT_EQ(s.display.bells, 1);
  EXPECT_EQ(s.program().armed, NoticeKind::file);
  EXPECT_EQ(snapshot(s.dir), before);
}

TEST(NoticeScreen, PrinterNoticeCellForCellWithOneBeep) {
  Scenario s;
  s.use_printer(support::refusing_printer());
  write_board(s.dir);
  const std::string before = snapshot(s.dir);
  s.keyboard.type("h");
  EXPECT_EQ(s.run(), 0);
  expect_printer_notice(s.console);
  EXPECT_EQ(s.display.bells, 1);
  EXPECT_EQ(s.program().armed, NoticeKind::printer);
  EXPECT_EQ(snapshot(s.dir), before);
}

// The notice's pause ends at the clock's next tick, about a second after
// the menu was drawn: still up half a second in, the menu back after 1.1 s
// with the clock drawn at the moment of the return.
TEST(NoticeTiming, EndsAtTheNextClockTick) {
  {
    Scenario s;
    write_board(s.dir);
    const std::string before = snapshot(s.dir);
    s.keyboard.type("a");
    s.keyboard.pause(500ms);
    EXPECT_EQ(s.run(), 0);
    SCOPED_TRACE("after 0.5 s");
    expect_file_notice(s.console);
    EXPECT_EQ(snapshot(s.dir), before);
  }
  {
    Scenario s;
    write_board(s.dir);
    const std::string before = snapshot(s.dir);
    s.keyboard.type("a");
    s.keyboard.pause(1100ms);
    EXPECT_EQ(s.run(), 0);
    SCOPED_TRACE("after 1.1 s");
    expect_menu(s.console);
    EXPECT_EQ(s.row(1).substr(0, 11), " 9:30:01 AM");
    EXPECT_EQ(s.display.bells, 1);
    EXPECT_EQ(snapshot(s.dir), before);
  }
}

// A key pressed during the notice ends it at once and stays unread: back
// at the menu it runs, so an X ends the program at that very moment.
TEST(NoticeTiming, KeyPressedDuringTheNoticeEndsItAndRunsAtTheMenu) {
  Scenario s;
  s.keyboard.type("a");
  s.keyboard.type_after(300ms, "x");
  const console::Nanos start = s.clocks.monotonic();
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.clocks.monotonic() - start, 300ms);
  EXPECT_EQ(s.row(5), std::string(19, ' ') + "= Thank you for using Quorvane Logs =");
  EXPECT_EQ(s.display.bells, 1);
}

// A key that was already waiting does not end the notice: it lasts until
// the tick, and the key runs at the menu afterwards.
TEST(NoticeTiming, KeyTypedAheadDoesNotShortenTheNotice) {
  Scenario s;
  s.keyboard.type("ax");
  const console::Nanos start = s.clocks.monotonic();
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.clocks.monotonic() - start, console::clock_period);
  EXPECT_EQ(s.row(5), std::string(19, ' ') + "= Thank you for using Quorvane Logs =");
}

// Each command arms its own notice, and the notice stays armed after it:
// a failed command of one kind, then one of the other, shows the second's.
TEST(NoticeArming, EachFailedCommandShowsItsOwnNotice) {
  const struct {
    const char* first;
    const char* second;
    NoticeKind shown;
  } cases[] = {{"e", "a", NoticeKind::file}, {"a", "E", NoticeKind::printer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    Scenario s;
    s.use_printer(support::refusing_printer());
    write_board(s.dir);
    const std::string before = snapshot(s.dir);
    s.keyboard.type(c.first);
    s.keyboard.type_after(1200ms, c.second);
    EXPECT_EQ(s.run(), 0);
    if (c.shown == NoticeKind::file)
      expect_file_notice(s.console);
    else
      expect_printer_notice(s.console);
    EXPECT_EQ(s.display.bells, 2);
    EXPECT_EQ(snapshot(s.dir), before);
  }
}

struct ExitAfterCase {
  const char* name;
  const char* first_keys;  // a command that succeeds
  NoticeKind armed;
};

void PrintTo(const ExitAfterCase& c, std::ostream* os) { *os << c.name; }

class NoticeExitFailure : public testing::TestWithParam<ExitAfterCase> {};

// The interpreter goes missing after a successful command: the exit
// command's "cls" fails and shows the notice that command armed, and the
// menu comes back instead of the exit.
TEST_P(NoticeExitFailure, ShowsTheNoticeOfTheCommandBefore) {
  const ExitAfterCase& c = GetParam();
  support::Scenario b;
  write_board(b.dir);
  const std::string before = snapshot(b.dir);
  const std::string missing = b.dir.path() + "/no-such-interpreter";
  b.keyboard.type(c.first_keys);
  b.keyboard.type_after(1200ms, "x", [&missing] { support::set_env("COMSPEC", missing); });
  EXPECT_EQ(b.run(), 0);
  if (c.armed == NoticeKind::printer)
    expect_printer_notice(b.console);
  else
    expect_file_notice(b.console);
  EXPECT_EQ(b.display.bells, 1);
  EXPECT_EQ(b.program().armed, c.armed);
  EXPECT_EQ(snapshot(b.dir), before);
}

INSTANTIATE_TEST_SUITE_P(NoticeArming, NoticeExitFailure,
                         testing::Values(ExitAfterCase{"AfterAPrint", "h", NoticeKind::printer},
                                         ExitAfterCase{"AfterAView", "d\r", NoticeKind::file}),
                         [](const testing::TestParamInfo<ExitAfterCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// With the interpreter missing from the start, a print fails with the
// printer notice, and so does the exit command after it.
TEST(NoticeArming, ExitFailingAfterAFailedPrintShowsThePrinterNotice) {
  Scenario s;
  write_board(s.dir);
  const ScopedEnv comspec("COMSPEC", s.dir.path() + "/no-such-interpreter");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("h");
  s.keyboard.type_after(1200ms, "x");
  EXPECT_EQ(s.run(), 0);
  expect_printer_notice(s.console);
  EXPECT_EQ(s.display.bells, 2);
  EXPECT_EQ(snapshot(s.dir), before);
}

// X as the very first key with no interpreter: nothing is armed, so the
// failure ends the program with its message, where it happened, and "Hit
// any key to return to system"; the key then ends it with status 0.
TEST(NoticeUncaught, ExitAsFirstKeyWithoutInterpreterEndsTheProgram) {
  Scenario s;
  write_board(s.dir);
  const ScopedEnv comspec("COMSPEC", s.dir.path() + "/no-such-interpreter");
  // Nothing ran, so the terminal reports the cursor where the menu left it.
  s.display.reclaim_position = {23, 1};
  const std::string before = snapshot(s.dir);
  s.keyboard.type("xq");  // typed ahead: emptied from the buffer before the wait
  s.keyboard.type_after(3s, "z");
  EXPECT_EQ(s.run(), 0);
  // A line end, the message and the place, a line end; a line end and the
  // question; after the key, a line end: each on row 24 scrolls.
  const std::string message = s.row(21);
  EXPECT_EQ(message.rfind("Illegal function call", 0), 0u) << message;
  EXPECT_GT(message.size(), std::string("Illegal function call").size()) << "no place text";
  EXPECT_EQ(s.row(22), "");
  EXPECT_EQ(s.row(23), "Hit any key to return to system");
  EXPECT_EQ(s.row(24), "");
  EXPECT_EQ(s.console.cursor_row(), 24);
  EXPECT_EQ(s.console.cursor_column(), 1);
  EXPECT_TRUE(s.keyboard.empty());
  EXPECT_EQ(s.display.bells, 0);
  EXPECT_EQ(s.program().armed, NoticeKind::none);
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(s.row(r).find("Thank you"), std::string::npos) << "row " << r;
  // The interpreter never ran: the menu is still there above the message,
  // moved up by the three line ends on row 24.
  EXPECT_NE(s.row(4).find("R U R A Z A D I  L O G S  M E N U"), std::string::npos)
      << s.console.screen().dump();
  EXPECT_NE(s.row(15).find("MAILERS LOG"), std::string::npos) << s.console.screen().dump();
  EXPECT_EQ(snapshot(s.dir), before);
}

// With the output redirected the message goes to the stream, and the
// program ends without asking for a key.
TEST(NoticeUncaught, RedirectedOutputGetsTheMessageAndNoQuestion) {
  Scenario s;
  s.display.set_stream(true);
  write_board(s.dir);
  const ScopedEnv comspec("COMSPEC", s.dir.path() + "/no-such-interpreter");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("x");
  EXPECT_EQ(s.run(), 0);
  const std::string& out = s.display.stream_out;
  const std::size_t message = out.find("\r\nIllegal function call");
  ASSERT_NE(message, std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  EXPECT_EQ(out.find('\n', message + 2), out.size() - 1) << "one line: message and place";
  EXPECT_EQ(out.find("Hit any key"), std::string::npos);
  EXPECT_EQ(snapshot(s.dir), before);
}

// The same failure after a view shows the file notice and the menu comes
// back: the program goes on.
TEST(NoticeUncaught, SameFailureAfterAViewIsCaught) {
  Scenario s;
  write_board(s.dir);
  const ScopedEnv comspec("COMSPEC", s.dir.path() + "/no-such-interpreter");
  s.keyboard.type("d");
  s.keyboard.type_after(1200ms, "x");
  s.keyboard.pause(1200ms);
  const std::string before = snapshot(s.dir);
  EXPECT_EQ(s.run(), 0);
  expect_menu(s.console);
  EXPECT_EQ(s.display.bells, 2);
  EXPECT_EQ(snapshot(s.dir), before);
}

}  // namespace
