// A whole session as a sysop runs it, in tmux at 80x25 with a
// pseudo-terminal as the printer; the files and the printed bytes are
// checked afterwards.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/board.h"
#include "support/tmux.h"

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

}  // namespace
