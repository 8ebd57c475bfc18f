// A whole session as a sysop runs it, in tmux at 80x25 with a
// pseudo-terminal as the printer, or a queue of a private cupsd; the files
// and the printed bytes are checked afterwards.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/board.h"
#include "support/posix/pty_printer.h"
#include "support/posix/spooler.h"
#include "support/posix/tmux.h"

namespace {

using namespace std::chrono_literals;
using support::shell_quote;

TEST(Session, ViewEraseNoticePrintMailerExit) {
  support::ScratchDir dir;
  dir.copy_demo();
  support::run_shell("rm " + shell_quote(dir.path() + "/qvnewu.rep"));
  const std::string heysysop = dir.read("heysysop.log");
  const std::string callers = dir.read("callers.log");
  support::PtyPrinter printer;
  support::TmuxSession tmux("ZURORA_PRINTER=" + shell_quote(printer.path()) + " " +
                                shell_quote(ZURORA_PATH) + "; echo status=$? > status; sleep 20",
                            dir.path());
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));

  // View the heysysop log and decline.
  tmux.send_keys("c");
  ASSERT_TRUE(tmux.wait_for("Do you wish to Erase heysysop.log"));
  tmux.send_keys("Enter");
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));

  // View the purged users log and erase it.
  tmux.send_keys("a");
  ASSERT_TRUE(tmux.wait_for("Do you wish to Erase Qvpurged.usr"));
  tmux.send_keys("y Enter");
  ASSERT_TRUE(tmux.wait_for("Are you sure you wanna erase it?"));
  tmux.send_keys("y Enter");
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  EXPECT_FALSE(dir.exists("qvpurged.usr"));

  // The new users replies are missing: the file notice, then the menu.
  tmux.send_keys("B");
  ASSERT_TRUE(tmux.wait_for("= File not found =", 2s));
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));

  // Print the callers log.
  tmux.send_keys("h");
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  std::this_thread::sleep_for(200ms);
  const std::string rule(58, '-');
  EXPECT_EQ(printer.take(), rule + "\r\n\r\n     P R I N T  O U T  O F  C A L L E R S  L O G\r\n\r\n" + rule +
                                "\r\n\r\n" + callers);

  // The mailer log, declined with N.
  tmux.send_keys("i");
  ASSERT_TRUE(tmux.wait_for("Do you wish to Erase the file?"));
  EXPECT_NE(tmux.capture().find("BINK begin"), std::string::npos);
  tmux.send_keys("N Enter");
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));

  tmux.send_keys("x");
  ASSERT_TRUE(tmux.wait_for("Thank you for using Quorvane Logs"));
  ASSERT_TRUE(dir.wait_for("status"));
  EXPECT_EQ(dir.read("status"), "status=0\n");
  EXPECT_EQ(dir.read("heysysop.log"), heysysop);
  EXPECT_EQ(dir.read("callers.log"), callers);
  EXPECT_TRUE(dir.exists("mailer.log"));
  EXPECT_TRUE(dir.exists("zurora.cfg"));
}

// The program as started from a shell, printing to a spooler's queue:
// each print key is one job of the heading and the log, and a queue that
// is stopped gives the printer notice.
TEST(Session, PrintsThroughASpoolerQueue) {
  support::PrivateSpooler spooler;
  if (!spooler.trouble().empty()) GTEST_SKIP() << "no private cupsd: " << spooler.trouble();
  spooler.add_queue("office");
  support::ScratchDir dir;
  dir.copy_demo();
  const std::string callers = dir.read("callers.log");
  const std::string heysysop = dir.read("heysysop.log");
  support::TmuxSession tmux("CUPS_SERVER=" + shell_quote(spooler.socket()) + " ZURORA_PRINTER=cups:office " +
                                shell_quote(ZURORA_PATH) + "; sleep 20",
                            dir.path());
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  // The menu stays on the screen while a job prints: the spooler says
  // when both are done.
  tmux.send_keys("h");
  tmux.send_keys("G");
  ASSERT_TRUE(spooler.wait_until_idle(2));
  const std::string rule(58, '-');
  EXPECT_EQ(spooler.printed("office"),
            rule + "\r\n\r\n     P R I N T  O U T  O F  C A L L E R S  L O G\r\n\r\n" + rule + "\r\n\r\n" + callers +
                rule + "\r\n\r\n   P R I N T  O U T  O F  H E Y S Y S O P  L O G \r\n\r\n" + rule + "\r\n\r\n" +
                heysysop);
  EXPECT_EQ(spooler.jobs().size(), 2u);

  std::string said;
  ASSERT_TRUE(spooler.tool({"cupsdisable", "office"}, &said)) << said;
  tmux.send_keys("h");
  EXPECT_TRUE(tmux.wait_for("= Is the PRINTER ON? =", 2s)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  EXPECT_EQ(spooler.jobs().size(), 2u);
  tmux.send_keys("x");
  ASSERT_TRUE(tmux.wait_for("Thank you for using Quorvane Logs"));
}

}  // namespace
