// The program beside a running board, in a real terminal (tmux at 80x25)
// and through pipes: nothing an interpreter starts outlives its run or the
// program, Ctrl-C and a SIGINT from outside interrupt the interpreter, an
// interpreter that sets the terminal's modes still works, a stop from
// outside is acted on where the program is and a continue takes it back,
// what an interpreter that failed left on the screen stays there, and
// redirected input ends only once its keys are used.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/board.h"
#include "support/posix/pty_printer.h"
#include "support/posix/shell_script.h"
#include "support/posix/tmux.h"

namespace {

using namespace std::chrono_literals;
using support::run_shell;
using support::shell_quote;
using support::write_script;

const std::string zurora = ZURORA_PATH;

// Whether the process whose pid the file holds still exists.
bool alive(const support::ScratchDir& dir, const std::string& pid_file) {
  int status = -1;
  run_shell("kill -0 $(cat " + shell_quote(dir.path() + "/" + pid_file) + ") 2>/dev/null", &status);
  return status == 0;
}

// Waits until the process is gone; false after `limit`.
bool ends(const support::ScratchDir& dir, const std::string& pid_file, std::chrono::milliseconds limit = 2s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (alive(dir, pid_file)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The state letter of a process in /proc: R, S, T (stopped) ...
char state_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

bool reaches_state(int pid, bool stopped, std::chrono::milliseconds limit = 1s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while ((state_of(pid) == 'T') != stopped) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// An interpreter whose first run starts a process in the background and
// one in the foreground, as a script interpreter does, and writes down
// both; later runs end at once.
std::string starting_sleeps(const support::ScratchDir& dir) {
  return write_script(dir, "starts.sh",
                      "[ -e child.pid ] && exit 0\n"
                      "sleep 37 & echo $! > background.pid\n"
                      "echo $$ > child.pid\n"
                      "exec sleep 38\n");
}

// The program in tmux, its pid in "pid"; "ended" appears when it has ended.
support::TmuxSession start(const support::ScratchDir& dir, const std::string& environment) {
  return support::TmuxSession("sh -c " + shell_quote("echo $$ > pid; exec env " + environment + " " +
                                                     shell_quote(zurora)) +
                                  "; echo $? > ended; sleep 20",
                              dir.path());
}

int pid_of(const support::ScratchDir& dir) { return std::stoi(dir.read("pid")); }

TEST(BesideTheBoard, NothingTheInterpreterStartedOutlivesATerminatingSignal) {
  support::ScratchDir dir;
  dir.copy_demo();
  const std::string heysysop = dir.read("heysysop.log");
  support::TmuxSession tmux = start(dir, "COMSPEC=" + shell_quote(starting_sleeps(dir)));
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  tmux.send_keys("c");
  ASSERT_TRUE(dir.wait_for("child.pid"));
  ASSERT_TRUE(dir.wait_for("background.pid"));
  kill(pid_of(dir), SIGTERM);
  ASSERT_TRUE(dir.wait_for("ended", 2s));
  EXPECT_TRUE(ends(dir, "child.pid")) << "the interpreter still runs";
  EXPECT_TRUE(ends(dir, "background.pid")) << "what it started still runs";
  EXPECT_EQ(dir.read("heysysop.log"), heysysop);
}

// Ctrl-C typed during the run, or SIGINT sent to the program from outside,
// interrupts the interpreter and ends what it started; the program goes on
// with the view, and no Ctrl-Break is left for its prompts.
TEST(BesideTheBoard, InterruptEndsTheRunAndWhatItStarted) {
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "Ctrl-C typed" : "SIGINT from outside");
    support::ScratchDir dir;
    dir.copy_demo();
    const std::string listing = dir.listing();
    support::TmuxSession tmux = start(dir, "COMSPEC=" + shell_quote(starting_sleeps(dir)));
    ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
    tmux.send_keys("c");
    ASSERT_TRUE(dir.wait_for("child.pid"));
    ASSERT_TRUE(dir.wait_for("background.pid"));
    if (typed)
      tmux.send_keys("C-c");
    else
      kill(pid_of(dir), SIGINT);
    EXPECT_TRUE(ends(dir, "child.pid")) << "the interpreter was not interrupted";
    EXPECT_TRUE(ends(dir, "background.pid")) << "what it started still runs";
    ASSERT_TRUE(tmux.wait_for("Do you wish to Erase heysysop.log")) << tmux.capture();
    tmux.send_keys("Enter");
    ASSERT_TRUE(tmux.wait_for("MAILERS LOG")) << tmux.capture();
    EXPECT_FALSE(dir.exists("ended"));
    tmux.send_keys("x");
    ASSERT_TRUE(dir.wait_for("ended"));
    EXPECT_EQ(dir.read("ended"), "0\n");
    for (const char* name : {"starts.sh", "child.pid", "background.pid", "pid", "ended"})
      run_shell("rm -f " + shell_quote(dir.path() + "/" + name));
    EXPECT_EQ(dir.listing(), listing);
  }
}

// An interpreter that reads the terminal's size and sets its modes works,
// although its process group is not the terminal's foreground one (its
// standard input is not the terminal: it opens the terminal itself).
TEST(BesideTheBoard, InterpreterStillSetsTheTerminalsModes) {
  support::ScratchDir dir;
  dir.copy_demo();
  const std::string comspec = write_script(dir, "modes.sh",
                                           "stty size < /dev/tty > size\n"
                                           "stty -echo < /dev/tty && stty echo < /dev/tty && echo done > modes\n"
                                           "printf '\\033[H\\033[2J'\n");
  support::TmuxSession tmux = start(dir, "COMSPEC=" + shell_quote(comspec));
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  tmux.send_keys("c");
  ASSERT_TRUE(tmux.wait_for("Do you wish to Erase heysysop.log", 3s)) << tmux.capture();
  EXPECT_EQ(dir.read("size"), "25 80\n");
  EXPECT_EQ(dir.read("modes"), "done\n");
  tmux.send_keys("Enter");
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
}

// A stop from outside while the program waits on a printer that takes no
// bytes: acted on at once, the terminal handed back; the continue takes it
// back, and the program neither stops again later nor ignores SIGTERM.
TEST(BesideTheBoard, StopAndContinueWhileThePrinterTakesNoBytes) {
  support::ScratchDir dir;
  dir.copy_demo();
  const std::string listing = dir.listing();
  support::PtyPrinter printer;
  printer.fill();
  support::TmuxSession tmux = start(dir, "ZURORA_PRINTER=" + shell_quote(printer.path()));
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  tmux.send_keys("h");
  std::this_thread::sleep_for(300ms);
  const int pid = pid_of(dir);
  ASSERT_NE(state_of(pid), 'T');
  kill(pid, SIGTSTP);
  EXPECT_TRUE(reaches_state(pid, true)) << "not stopped within a second";
  EXPECT_TRUE(tmux.cursor_visible()) << "the terminal was not handed back";
  kill(pid, SIGCONT);
  EXPECT_TRUE(reaches_state(pid, false));
  // It goes on waiting for the printer, as it was, and stays running.
  std::this_thread::sleep_for(1500ms);
  EXPECT_NE(state_of(pid), 'T');
  EXPECT_TRUE(tmux.wait_for("MAILERS LOG"));
  kill(pid, SIGTERM);
  EXPECT_TRUE(dir.wait_for("ended", 1s));
  run_shell("rm -f " + shell_quote(dir.path() + "/pid") + " " + shell_quote(dir.path() + "/ended"));
  EXPECT_EQ(dir.listing(), listing);
}

// What an interpreter that failed wrote stays on the screen: row 25, which
// the text area's scrolls never touch, keeps it while the log is shown.
TEST(BesideTheBoard, WhatAFailedInterpreterWroteIsNotPaintedOver) {
  support::ScratchDir dir;
  dir.copy_demo();
  const std::string comspec =
      write_script(dir, "fails.sh", "printf '\\033[25;1Hbad command or file name'\nexit 1\n");
  support::TmuxSession tmux = start(dir, "COMSPEC=" + shell_quote(comspec));
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  tmux.send_keys("c");
  ASSERT_TRUE(tmux.wait_for("Do you wish to Erase heysysop.log")) << tmux.capture();
  const std::string screen = tmux.capture();
  EXPECT_NE(screen.find("Contents of HEYSYSOP.LOG:"), std::string::npos) << screen;
  EXPECT_EQ(screen.substr(screen.rfind('\n', screen.size() - 2) + 1), "bad command or file name\n") << screen;
  tmux.send_keys("Enter");
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
}

// Ctrl-C ends a "cls" before it cleared anything: the menu is still on
// the screen, and the view writes on where the cursor is.
TEST(BesideTheBoard, ClsInterruptedBeforeItClearedLeavesTheMenu) {
  support::ScratchDir dir;
  dir.copy_demo();
  const std::string comspec = write_script(dir, "slow.sh", "echo $$ > child.pid\nexec sleep 30\n");
  support::TmuxSession tmux = start(dir, "COMSPEC=" + shell_quote(comspec));
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  tmux.send_keys("c");
  ASSERT_TRUE(dir.wait_for("child.pid"));
  tmux.send_keys("C-c");
  ASSERT_TRUE(tmux.wait_for("Do you wish to Erase heysysop.log")) << tmux.capture();
  const std::string screen = tmux.capture();
  EXPECT_NE(screen.find("Contents of HEYSYSOP.LOG:"), std::string::npos) << screen;
  EXPECT_NE(screen.find("[X]  Exit Logs Menu"), std::string::npos) << "the menu was painted over:\n" << screen;
  tmux.send_keys("Enter");
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
}

// The program with its input and output redirected: the output it wrote.
std::string redirected(const support::ScratchDir& dir, const std::string& input) {
  dir.write("keys", input);
  return run_shell("cd " + shell_quote(dir.path()) + " && " + shell_quote(zurora) + " < keys; rm keys");
}

// The end of redirected input ends the program only when a key is needed
// and none is left of those already read.
TEST(BesideTheBoard, RedirectedInputEndsOnlyOnceItsKeysAreUsed) {
  support::ScratchDir dir;
  dir.copy_demo();
  run_shell("rm " + shell_quote(dir.path() + "/qvpurged.usr"));
  const std::string listing = dir.listing();
  // The notice, then the menu, then the x's exit.
  const std::string out = redirected(dir, "ax");
  const auto notice = out.find("File not found");
  ASSERT_NE(notice, std::string::npos) << out;
  const auto menu = out.find("MAILERS LOG", notice);
  EXPECT_NE(menu, std::string::npos) << out;
  EXPECT_NE(out.find("Thank you for using Quorvane Logs", menu), std::string::npos) << out;

  // Typed into the question, then Ctrl-C: the break's texts.
  const std::string broken = redirected(dir, "cab\x03");
  EXPECT_NE(broken.find("Do you wish to Erase heysysop.log ab*Break*"), std::string::npos) << broken;
  EXPECT_NE(broken.find("Hit any key to return to system"), std::string::npos) << broken;
  EXPECT_EQ(dir.listing(), listing);
}

// Started with its input closed, in a terminal or with its output in a
// pipe: the input is at its end at once, and the program ends as it ends
// at the end of redirected keys, with status 0, the board untouched.
TEST(BesideTheBoard, ClosedInputEndsAtOnce) {
  support::ScratchDir dir;
  dir.copy_demo();
  const std::string listing = dir.listing();
  {
    support::TmuxSession tmux("sh -c " + shell_quote("exec " + shell_quote(zurora) + " <&-") +
                                  "; echo $? > ended; sleep 20",
                              dir.path());
    ASSERT_TRUE(dir.wait_for("ended", 2s)) << tmux.capture();
  }
  EXPECT_EQ(dir.read("ended"), "0\n");
  run_shell("rm " + shell_quote(dir.path() + "/ended"));
  int status = -1;
  run_shell(
      "cd " + shell_quote(dir.path()) + " && timeout 2 " + shell_quote(zurora) + " <&- >/dev/null",
      &status);
  EXPECT_EQ(status, 0) << "124: still waiting after 2 s";
  EXPECT_EQ(dir.listing(), listing);
}

}  // namespace
