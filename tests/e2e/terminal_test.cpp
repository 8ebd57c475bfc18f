// The built program in a real terminal (tmux at 80x25) and through pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>

#include "support/board.h"
#include "support/posix/tmux.h"

namespace {

using namespace std::chrono_literals;
using support::run_shell;
using support::shell_quote;

// The tests know the program only from outside: its screen, its exit status, its output and the
// files left in the board's folder. The path is put into shell command lines, so it goes through
// shell_quote at each use.
const std::string zurora = ZURORA_PATH;

// Fills the folder and returns its path, so the call can stand directly as a session's folder
// argument. The tests declare the ScratchDir before the session, so it is destroyed after it.
std::string demo_board(support::ScratchDir& dir) {
  dir.copy_demo();
  return dir.path();
}

// The flags of the terminal's open file description, shared by the shell
// and the program, into `file` (O_NONBLOCK among them).
std::string record_flags(const std::string& file) { return "grep ^flags /proc/self/fdinfo/0 > " + file + "; "; }

// Runs zurora in tmux, recording the terminal's settings and flags before
// and after. The pane stays open a while afterwards, so the cursor can be
// looked at.
std::string wrapped(const std::string& environment = "") {
  // The status is taken right after zurora, before another command replaces $?. It is written
  // under a temporary name and renamed last, so a test that sees the file "status" can also read
  // complete flags.after and stty.after files.
  return record_flags("flags.before") + "stty -g > stty.before; " + environment + " " + shell_quote(zurora) +
         "; echo \"status=$?\" > status.tmp; " + record_flags("flags.after") +
         "stty -g > stty.after; mv status.tmp status; sleep 20";
}

TEST(Terminal, MenuPictureAndColours) {
  support::ScratchDir dir;
  support::TmuxSession tmux(wrapped("ZURORA_PRINTER=/dev/null"), demo_board(dir));
  ASSERT_TRUE(tmux.wait_for("R U R A Z A D I  L O G S  M E N U"));
  const std::string screen = tmux.capture();
  EXPECT_NE(screen.find("│  │ [A]  View .......... PURGED USERS     │   │"), std::string::npos) << screen;
  EXPECT_NE(screen.find("└──────────────────────────────────────────────┘"), std::string::npos);
  // This second capture keeps the escape sequences. The one above is plain text, where a search
  // for a whole row is not broken up by colour changes.
  const std::string colours = tmux.capture(true);
  // The frame is yellow (bright 93) on red (41); the X blinks red on grey.
  EXPECT_NE(colours.find("\x1b[93m\x1b[41m┌"), std::string::npos) << colours;
  EXPECT_NE(colours.find("\x1b[5m\x1b[31mX"), std::string::npos) << colours;
  EXPECT_FALSE(tmux.cursor_visible());
}

TEST(Terminal, IgnoredKeysChangeNothing) {
  support::ScratchDir dir;
  support::TmuxSession tmux(wrapped(), demo_board(dir));
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  // Row 1 holds the ticking clock, so the comparison starts at the first newline. The capture
  // keeps colours, so a changed attribute counts as a change too.
  auto without_clock = [&] {
    std::string s = tmux.capture(true);
    return s.substr(s.find('\n'));
  };
  const std::string before = without_clock();
  // In a terminal with ordinary settings C-c and C-z would raise signals and C-s would freeze the
  // output; here they must arrive as plain input.
  tmux.send_keys("z 5 Space Escape F1 Up C-c C-s C-q C-z");
  // Nothing is expected to appear, so there is no text to wait for; the pause gives a wrong
  // reaction time to show.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(without_clock(), before);
  // Ctrl-S and Ctrl-Q reach the program as keys: the menu still answers.
  tmux.send_keys("x");
  ASSERT_TRUE(tmux.wait_for("Thank you for using Quorvane Logs"));
}

TEST(Terminal, ExitLeavesBannerCursorAndSettings) {
  support::ScratchDir dir;
  support::TmuxSession tmux(wrapped(), demo_board(dir));
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  tmux.send_keys("X");
  ASSERT_TRUE(tmux.wait_for("Thank you for using Quorvane Logs"));
  // The banner comes before the shell has recorded anything. Only the renamed status file tells
  // that the files read below are complete.
  ASSERT_TRUE(dir.wait_for("status"));
  EXPECT_EQ(dir.read("status"), "status=0\n");
  EXPECT_EQ(tmux.cursor(), "9,1");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
  EXPECT_EQ(dir.read("flags.after"), dir.read("flags.before"));
  const std::string screen = tmux.capture();
  EXPECT_NE(screen.find("                   = Thank you for using Quorvane Logs ="), std::string::npos);
  EXPECT_NE(screen.find("          = Version 1.06 ="), std::string::npos);
  EXPECT_TRUE(tmux.cursor_visible());
}

// The exec keeps the process id, so the $$ written to the pid file beforehand is zurora's own. The
// outer shell outlives the signal and records the flags and settings, with stty.after renamed into
// place last.
TEST(Terminal, TerminateSignalRestoresTheTerminal) {
  support::ScratchDir dir;
  // The inner shell becomes zurora, in the foreground of the terminal.
  support::TmuxSession tmux(record_flags("flags.before") + "stty -g > stty.before; sh -c " +
                                shell_quote("echo $$ > pid; exec " + shell_quote(zurora)) + "; " +
                                record_flags("flags.after") + "stty -g > stty.tmp; mv stty.tmp stty.after; sleep 20",
                            demo_board(dir));
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  std::string tty = tmux.tmux("display-message -p -t main '#{pane_tty}'");
  // Cuts the newline that ends tmux's answer, since the name goes into a command line. If there
  // were nothing but newlines, npos + 1 wraps to 0 and the string becomes empty.
  tty.erase(tty.find_last_not_of('\n') + 1);
  // Raw while it runs, and its writes never block.
  EXPECT_NE(run_shell("stty -g < " + tty), dir.read("stty.before"));
  const std::string pid = dir.read("pid");
  // The pid is cut at its newline, which would otherwise split the command in two.
  const std::string running = run_shell("grep ^flags /proc/" + pid.substr(0, pid.find('\n')) + "/fdinfo/1");
  EXPECT_NE(running, dir.read("flags.before"));
  // The kernel prints the flags in octal after a tab. For example, 0104002 masked with an
  // O_NONBLOCK of 04000 leaves 04000, which equals the constant.
  EXPECT_EQ(std::stoul(running.substr(running.find('\t') + 1), nullptr, 8) & O_NONBLOCK, unsigned{O_NONBLOCK});
  run_shell("kill -TERM $(cat " + shell_quote(dir.path() + "/pid") + ")");
  ASSERT_TRUE(dir.wait_for("stty.after"));
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
  EXPECT_EQ(dir.read("flags.after"), dir.read("flags.before"));
  EXPECT_TRUE(tmux.cursor_visible());
}

// An interactive bash is used instead of wrapped(), because stopping a job and bringing it back
// with fg needs job control.
TEST(Terminal, StopFromOutsideHandsTheTerminalBackAndContinueRepaints) {
  support::ScratchDir dir;
  support::TmuxSession tmux("bash --norc --noprofile -i", demo_board(dir));
  tmux.send_text(record_flags("flags.before") + "stty -g > stty.before; " + shell_quote(zurora));
  tmux.send_keys("Enter");
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  // Lists the children of the process tmux.pid() names. The wait for the menu comes first, so that
  // the stty and grep commands typed before zurora have ended and zurora is the child found.
  const std::string program = run_shell("pgrep -P " + std::to_string(tmux.pid()));
  ASSERT_FALSE(program.empty());
  // The signal is sent from outside because C-z reaches the program as a key and stops nothing.
  run_shell("kill -TSTP " + program);
  ASSERT_TRUE(tmux.wait_for("Stopped"));
  // Flags and settings are recorded while zurora is stopped, and the rename comes before fg, so
  // the files show what the shell was handed back.
  tmux.send_text(record_flags("flags.stopped") + "stty -g > stty.tmp; mv stty.tmp stty.stopped; fg");
  tmux.send_keys("Enter");
  ASSERT_TRUE(dir.wait_for("stty.stopped"));
  EXPECT_EQ(dir.read("stty.stopped"), dir.read("stty.before"));
  EXPECT_EQ(dir.read("flags.stopped"), dir.read("flags.before"));
  // Back in the foreground, the menu is painted afresh over what the shell
  // wrote, and answers keys.
  bool repainted = false;
  // wait_for can only wait for text to appear, and here "Stopped" must also be gone. The loop
  // pauses up to 250 times 20 ms, about 5 seconds, and takes a fresh capture each time.
  for (int i = 0; i < 250 && !repainted; ++i) {
    const std::string screen = tmux.capture();
    repainted = screen.find("Stopped") == std::string::npos && screen.find("R U R A Z A D I") != std::string::npos;
    if (!repainted) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(repainted) << tmux.capture();
  tmux.send_keys("x");
  ASSERT_TRUE(tmux.wait_for("Thank you for using Quorvane Logs"));
}

TEST(Terminal, SmallTerminalAsksForRoomAndRepaints) {
  support::ScratchDir dir;
  support::TmuxSession tmux(wrapped(), demo_board(dir));
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  tmux.resize(60, 20);
  ASSERT_TRUE(tmux.wait_for("at least 80 columns by 25 rows"));
  tmux.resize(80, 25);
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  // The menu's return is not enough: the line asking for room must have been painted over as well.
  EXPECT_EQ(tmux.capture().find("at least 80 columns"), std::string::npos);
}

// Below 80x25 keys wait for the picture: a view key acts only once the
// window is large enough again. X leaves at once, through the thank-you
// screen, which stays on the terminal as far as it fits, the shell's
// prompt on a clean line below it and no line asking for room.
TEST(Terminal, SmallTerminalKeysWaitAndXLeavesWithItsScreen) {
  support::ScratchDir dir;
  support::TmuxSession tmux(wrapped(), demo_board(dir));
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  tmux.resize(60, 20);
  ASSERT_TRUE(tmux.wait_for("at least 80 columns by 25 rows"));
  tmux.send_keys("c");
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(tmux.capture().find("at least 80 columns by 25 rows"), std::string::npos)
      << tmux.capture();
  tmux.resize(80, 25);
  ASSERT_TRUE(tmux.wait_for("Do you wish to Erase heysysop.log"));
  tmux.send_keys("Enter");
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  EXPECT_TRUE(dir.exists("heysysop.log"));

  tmux.resize(60, 20);
  ASSERT_TRUE(tmux.wait_for("at least 80 columns by 25 rows"));
  tmux.send_keys("X");
  ASSERT_TRUE(dir.wait_for("status"));
  EXPECT_EQ(dir.read("status"), "status=0\n");
  const std::string screen = tmux.capture();
  EXPECT_NE(screen.find("                   = Thank you for using Quorvane Logs ="),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("at least 80 columns"), std::string::npos) << screen;
  EXPECT_EQ(tmux.cursor(), "9,1");
  EXPECT_TRUE(tmux.cursor_visible());
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
}

// Below 80x25 the line asking for room comes back after the interpreter
// cleared the terminal, and after a stop and fg; at 80x25 the screen the
// model holds comes back.
TEST(Terminal, SmallTerminalLineReturnsAfterTheInterpreterAndAfterAStop) {
  support::ScratchDir dir;
  demo_board(dir);
  // The interpreter tells when it has started, clears the screen once told
  // to go on, and tells when it has.
  dir.write("comspec.sh", "#!/bin/sh\ntouch started\nwhile [ ! -e go ]; do sleep 0.05; done\n" +
                              shell_quote(ZURORA_CMD_PATH) + " \"$@\"\ntouch ran\n");
  run_shell("chmod +x " + shell_quote(dir.path() + "/comspec.sh"));
  support::TmuxSession tmux("bash --norc --noprofile -i", dir.path());
  tmux.send_text("COMSPEC=" + shell_quote(dir.path() + "/comspec.sh") + " " + shell_quote(zurora));
  tmux.send_keys("Enter");
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  // Keys wait while the window is small: the view starts at 80x25, and
  // the window shrinks while its "cls" runs.
  tmux.send_keys("c");
  ASSERT_TRUE(dir.wait_for("started"));
  tmux.resize(60, 20);
  dir.write("go", "");
  ASSERT_TRUE(dir.wait_for("ran"));
  EXPECT_TRUE(tmux.wait_for("at least 80 columns by 25 rows", 2s)) << tmux.capture();

  const std::string program = run_shell("pgrep -P " + std::to_string(tmux.pid()));
  ASSERT_FALSE(program.empty());
  run_shell("kill -TSTP " + program);
  ASSERT_TRUE(tmux.wait_for("Stopped"));
  tmux.send_text("fg");
  tmux.send_keys("Enter");
  bool shown = false;
  for (int i = 0; i < 100 && !shown; ++i) {
    const std::string screen = tmux.capture();
    shown = screen.find("Stopped") == std::string::npos && screen.find("at least 80 columns") != std::string::npos;
    if (!shown) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(shown) << tmux.capture();
  tmux.resize(80, 25);
  ASSERT_TRUE(tmux.wait_for("Do you wish to Erase heysysop.log"));
  tmux.send_keys("Enter");
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
}

TEST(Terminal, ViewDeclineAndReturn) {
  support::ScratchDir dir;
  support::TmuxSession tmux(wrapped(), demo_board(dir));
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  tmux.send_keys("c");
  ASSERT_TRUE(tmux.wait_for("Do you wish to Erase heysysop.log"));
  EXPECT_NE(tmux.capture().find("Contents of HEYSYSOP.LOG:"), std::string::npos);
  EXPECT_TRUE(tmux.cursor_visible());
  // Enter with no answer typed counts as a no, so the log must still exist at the end.
  tmux.send_keys("Enter");
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  EXPECT_TRUE(dir.exists("heysysop.log"));
}

TEST(Pipes, RedirectedInputAndOutputAreByteStreams) {
  support::ScratchDir dir;
  demo_board(dir);
  int status = -1;
  const std::string out = run_shell("printf 'cn\\rx' | " + shell_quote(zurora) + " | od -An -c", &status);
  EXPECT_EQ(status, 0);
  // The shell's printf turns \r into a carriage return. The keys are then c to view the log, n and
  // the return to decline the erase, and x to leave.
  const std::string raw = run_shell("printf 'cn\\rx' | " + shell_quote(zurora));
  EXPECT_EQ(raw.find('\x1b'), std::string::npos);
  EXPECT_NE(raw.find("Contents of HEYSYSOP.LOG:\r\n\r\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find("Do you wish to Erase heysysop.log n\r\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find("= Thank you for using Quorvane Logs =\r\n"), std::string::npos);
  EXPECT_TRUE(dir.exists("heysysop.log"));
}

TEST(Pipes, InputClosedAtOnceEndsWithStatusZero) {
  support::ScratchDir dir;
  demo_board(dir);
  int status = -1;
  // "out" is a relative name that is read back through dir, so the command has to run in the
  // board's folder.
  run_shell(shell_quote(zurora) + " < /dev/null > out", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.read("out").find('\x1b'), std::string::npos);
  EXPECT_NE(dir.read("out").find("R U R A Z A D I"), std::string::npos);
}

// A setting that cannot be meant stops the start with one line naming the
// value and what the setting takes, before anything is drawn or read.
TEST(Pipes, BadSettingStopsTheStartWithOneLine) {
  support::ScratchDir dir;
  demo_board(dir);
  const std::string before = dir.listing();
  struct Case {
    const char* variable;
    const char* value;
    const char* line;
  } cases[] = {
      {"ZURORA_DRIVES", "D=mail",
       "zurora: ZURORA_DRIVES: \"D=mail\": the folder must be absolute, beginning with /\n"},
      {"ZURORA_DRIVES", "9=/mnt",
       "zurora: ZURORA_DRIVES: \"9=/mnt\": a drive is one letter, A to Z\n"},
      {"ZURORA_DRIVES", "D=", "zurora: ZURORA_DRIVES: \"D=\": no folder for D:\n"},
      {"ZURORA_DRIVES", "C=/srv;D=/mnt",
       "zurora: ZURORA_DRIVES: \"C=/srv;D=/mnt\": a folder may not hold = or ; (entries are "
       "separated by commas)\n"},
      {"ZURORA_CHARSET", "437",
       "zurora: ZURORA_CHARSET: \"437\": it takes cp437, for a CP437 terminal; unset it for "
       "UTF-8\n"},
      {"ZURORA_CHARSET", "bogus",
       "zurora: ZURORA_CHARSET: \"bogus\": it takes cp437, for a CP437 terminal; unset it for "
       "UTF-8\n"},
  };
  for (const auto& c : cases) {
    int status = -1;
    const std::string out =
        run_shell("printf x | " + std::string(c.variable) + "=" + shell_quote(c.value) + " " +
                      shell_quote(zurora) + " 2> err",
                  &status);
    EXPECT_EQ(status, 1) << c.value;
    EXPECT_EQ(out, "") << c.value;
    EXPECT_EQ(dir.read("err"), c.line);
  }
  // Two settings wrong at once: a line for each.
  int status = -1;
  run_shell("printf x | ZURORA_DRIVES=D= ZURORA_CHARSET=437 " + shell_quote(zurora) + " 2> err",
            &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(dir.read("err"), std::string(cases[2].line) + cases[4].line);
  run_shell("rm err");
  EXPECT_EQ(dir.listing(), before);
}

// --help and --version answer on standard output and end, before anything
// is drawn or read; every other argument is ignored, as a board may pass
// its node number.
TEST(Pipes, HelpAndVersionAnswerAndEnd) {
  support::ScratchDir dir;
  demo_board(dir);
  const std::string before = dir.listing();
  int status = -1;
  EXPECT_EQ(run_shell(shell_quote(zurora) + " --version < /dev/null", &status), "zurora 1.06\n");
  EXPECT_EQ(status, 0);
  // A setting the start would refuse does not stand in the way.
  const std::string usage =
      run_shell("ZURORA_CHARSET=437 " + shell_quote(zurora) + " 3 --help < /dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(usage.rfind("Usage: zurora [--help | --version]\n", 0), 0u) << usage;
  for (const char* named :
       {"ZURORA_PRINTER", "ZURORA_DRIVES", "ZURORA_CHARSET", "COMSPEC", "TERM", "man zurora"})
    EXPECT_NE(usage.find(named), std::string::npos) << named;
  for (std::size_t at = 0, end; (end = usage.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 79u) << usage.substr(at, end - at);
  // Standard output that takes nothing: status 1.
  run_shell(shell_quote(zurora) + " --version > /dev/full", &status);
  EXPECT_EQ(status, 1);
  // A node number alone starts the program as ever.
  const std::string out = run_shell("printf x | " + shell_quote(zurora) + " 3", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("= Thank you for using Quorvane Logs ="), std::string::npos);
  EXPECT_EQ(dir.listing(), before);
}

TEST(Pipes, OutputToAClosedPipeEndsQuietly) {
  support::ScratchDir dir;
  demo_board(dir);
  int status = -1;
  // The reader is gone before the program writes its first screen.
  const std::string statuses = run_shell(
      "bash -c " + shell_quote("(sleep 0.2; printf 'ccccccccccx') | " + shell_quote(zurora) +
                               " | true; echo ${PIPESTATUS[1]}"),
      &status);
  // A program killed by SIGPIPE would show as 141, that is 128 + 13; a 0 means it noticed the
  // closed pipe and ended by itself.
  EXPECT_EQ(statuses, "0\n");
}

}  // namespace
