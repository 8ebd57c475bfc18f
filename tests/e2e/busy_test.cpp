// The program while it waits on something else, in a real terminal (tmux
// at 80x25): keys typed while the interpreter runs reach the program as if
// typed at the menu, and a terminating signal ends it within a second
// wherever it waits (a slow interpreter, one that ignores the signal, a
// printer that takes no bytes, a spooler that never answers, a long log),
// with the terminal restored, the interpreter ended and no reply to the
// program's query left for the shell.
// Redirected, the same holds while the output's reader takes nothing; on a
// terminal that takes no output, keys are still acted on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/board.h"
#include "support/posix/pty_printer.h"
#include "support/posix/spooler.h"
#include "support/posix/shell_script.h"
#include "support/posix/tmux.h"

namespace {

using namespace std::chrono_literals;
using support::run_shell;
using support::shell_quote;
using support::write_script;

const std::string zurora = ZURORA_PATH;

// The board's names and sizes: what a signal must leave as it was (a 4 GiB
// log is not read to compare it).
std::string names_and_sizes(const support::ScratchDir& dir) {
  std::string out;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const auto name = entry.path().filename().string();
    if (name.rfind("stty.", 0) == 0 || name.rfind("flags.", 0) == 0 || name == "pid" || name == "child.pid" || name.rfind("leftover", 0) == 0)
      continue;
    out += name + " " + std::to_string(entry.is_regular_file() ? entry.file_size() : 0) + "\n";
  }
  return out;
}

TEST(Busy, KeysTypedDuringASlowInterpreterReachThePromptAsTyped) {
  support::ScratchDir dir;
  dir.copy_demo();
  const std::string heysysop = dir.read("heysysop.log");
  const std::string comspec =
      write_script(dir, "slow.sh", "[ \"$2\" = cls ] && printf '\\033[H\\033[2J'\nsleep 1.5\n");
  support::TmuxSession tmux("COMSPEC=" + shell_quote(comspec) + " " + shell_quote(zurora) + "; sleep 20", dir.path());
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  // The view's "cls" takes 1.5 s; the answer to the first question is typed
  // meanwhile, Enter included.
  tmux.send_keys("c");
  tmux.send_keys("y e s Enter");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(tmux.capture().find("yes"), std::string::npos) << "echoed during the run:\n" << tmux.capture();
  ASSERT_TRUE(tmux.wait_for("Are you sure you wanna erase it?")) << tmux.capture();
  const std::string screen = tmux.capture();
  EXPECT_NE(screen.find("Do you wish to Erase heysysop.log yes\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("yes"), screen.rfind("yes")) << screen;
  tmux.send_keys("n Enter");
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  EXPECT_EQ(dir.read("heysysop.log"), heysysop);
}

struct EndCase {
  const char* name;
  const char* key;
  // Prepares the board and returns the environment for the program.
  std::function<std::string(const support::ScratchDir&, support::PtyPrinter&)> prepare;
  bool has_child;  // the interpreter runs, and writes its pid to child.pid
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

const EndCase end_cases[] = {
    {"SlowInterpreter", "c",
     [](const support::ScratchDir& dir, support::PtyPrinter&) {
       return "COMSPEC=" + shell_quote(write_script(dir, "slow.sh", "echo $$ > child.pid\nsleep 2\n"));
     },
     true},
    {"InterpreterIgnoringTermAndHup", "c",
     [](const support::ScratchDir& dir, support::PtyPrinter&) {
       return "COMSPEC=" +
              shell_quote(write_script(dir, "stubborn.sh", "trap '' TERM HUP\necho $$ > child.pid\nsleep 30\n"));
     },
     true},
    {"PrinterTakingNoBytes", "h",
     [](const support::ScratchDir&, support::PtyPrinter& printer) {
       printer.fill();
       return "ZURORA_PRINTER=" + shell_quote(printer.path());
     },
     false},
    {"SpoolerNotAnswering", "h",
     [](const support::ScratchDir&, support::PtyPrinter&) {
       // Takes the connection and never answers, for the rest of the test.
       static const support::MuteSpooler mute;
       return "CUPS_SERVER=" + shell_quote(mute.socket()) + " ZURORA_PRINTER=cups:office";
     },
     false},
    {"LogOfFourGibNulBytes", "a",
     [](const support::ScratchDir& dir, support::PtyPrinter&) {
       std::filesystem::resize_file(dir.path() + "/qvpurged.usr", std::uintmax_t{4} << 30);
       return std::string();
     },
     false},
};

class SignalWhileBusy : public testing::TestWithParam<EndCase> {};

TEST_P(SignalWhileBusy, SigtermEndsTheProgramWithinASecond) {
  const EndCase& c = GetParam();
  support::ScratchDir dir;
  dir.copy_demo();
  support::PtyPrinter printer;
  const std::string environment = c.prepare(dir, printer);
  const std::string before = names_and_sizes(dir);
  // The inner shell becomes zurora. Afterwards the shell's terminal settings
  // are recorded, then whatever the terminal still sends is read for 0.3 s.
  support::TmuxSession tmux(
      "grep ^flags /proc/self/fdinfo/0 > flags.before; stty -g > stty.before; sh -c " +
          shell_quote("echo $$ > pid; exec env " + environment + " " + shell_quote(zurora)) +
          "; grep ^flags /proc/self/fdinfo/0 > flags.after; stty -g > stty.tmp; mv stty.tmp stty.after;"
          " stty -icanon -echo min 0 time 3; cat -v > leftover.tmp;"
          " stty \"$(cat stty.before)\"; mv leftover.tmp leftover; sleep 20",
      dir.path());
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  tmux.send_keys(c.key);
  if (c.has_child) {
    ASSERT_TRUE(dir.wait_for("child.pid"));
  }
  std::this_thread::sleep_for(300ms);
  ASSERT_FALSE(dir.exists("stty.after")) << "ended before the signal";

  const auto sent = std::chrono::steady_clock::now();
  run_shell("kill -TERM $(cat " + shell_quote(dir.path() + "/pid") + ")");
  ASSERT_TRUE(dir.wait_for("stty.after", 40s));
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);

  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
  EXPECT_EQ(dir.read("flags.after"), dir.read("flags.before"));
  ASSERT_TRUE(dir.wait_for("leftover"));
  EXPECT_EQ(dir.read("leftover"), "");
  EXPECT_TRUE(tmux.cursor_visible());
  if (c.has_child) {
    int status = -1;
    run_shell("kill -0 $(cat " + shell_quote(dir.path() + "/child.pid") + ") 2>/dev/null", &status);
    EXPECT_NE(status, 0) << "the interpreter still runs";
  }
  EXPECT_EQ(names_and_sizes(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Busy, SignalWhileBusy, testing::ValuesIn(end_cases),
                         [](const testing::TestParamInfo<EndCase>& param_info) { return std::string(param_info.param.name); });

// A terminal that takes no more output (a link that has stalled; the
// kernel's buffer is full): the program still reads keys and acts on them,
// down to erasing a log, and a SIGTERM ends it at once, leaving the flags
// of the terminal that the shell shares as they were.
TEST(Busy, KeysAreActedOnWhileTheTerminalTakesNoOutput) {
  support::ScratchDir dir;
  dir.copy_demo();
  std::string log;
  for (int i = 0; i < 600; ++i) log += "07-01-1996 10:09  Rick Jones " + std::to_string(i) + "  Tulsa, OK  2400 bps\r\n";
  dir.write("callers.log", log);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t shell = forkpty(&master, nullptr, nullptr, &size);
  if (shell == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    setenv("TERM", "xterm", 1);
    const std::string command = "grep ^flags /proc/self/fdinfo/0 > flags.before; sh -c " +
                                shell_quote("echo $$ > pid; exec " + shell_quote(zurora)) +
                                "; grep ^flags /proc/self/fdinfo/0 > flags.tmp; mv flags.tmp flags.after";
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(126);
  }
  ASSERT_GT(shell, 0);
  fcntl(master, F_SETFL, O_NONBLOCK);
  auto read_for = [&](std::chrono::milliseconds length) {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < until) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0)
        out.append(buffer, static_cast<std::size_t>(n));
      else
        std::this_thread::sleep_for(5ms);
    }
    return out;
  };
  auto type = [&](const std::string& keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  };
  ASSERT_NE(read_for(1s).find("MAILERS LOG"), std::string::npos);
  // From here on nothing is read: each page answered fills the buffer more.
  type("d");
  for (int page = 0; page < 600 / 22; ++page) {  // every pause, not the question
    std::this_thread::sleep_for(30ms);
    type("\r");
  }
  std::this_thread::sleep_for(100ms);
  type("y\r");
  std::this_thread::sleep_for(100ms);
  type("y\r");
  EXPECT_TRUE([&] {
    for (int i = 0; i < 300 && dir.exists("callers.log"); ++i) std::this_thread::sleep_for(10ms);
    return !dir.exists("callers.log");
  }()) << "the erase was not done";

  const auto sent = std::chrono::steady_clock::now();
  run_shell("kill -TERM $(cat " + shell_quote(dir.path() + "/pid") + ")");
  // The terminal is read again, so that nothing the shell may write waits.
  while (!dir.exists("flags.after") && std::chrono::steady_clock::now() - sent < 5s) read_for(10ms);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);
  ASSERT_TRUE(dir.wait_for("flags.after"));
  EXPECT_EQ(dir.read("flags.after"), dir.read("flags.before"));
  int status = 0;
  waitpid(shell, &status, 0);
  close(master);
}

// Standard output is a pipe nobody reads: the program waits in a write
// once the pipe is full, and a SIGTERM still ends it at once.
TEST(Busy, SigtermEndsTheProgramWhileItsOutputIsNotRead) {
  support::ScratchDir dir;
  dir.copy_demo();
  std::string log;
  for (int i = 0; i < 20000; ++i) log += "a line of the log, long enough to fill a pipe soon\r\n";
  dir.write("qvpurged.usr", log);
  const std::string before = names_and_sizes(dir);
  int keys[2], screen[2];
  ASSERT_EQ(pipe(keys), 0);
  ASSERT_EQ(pipe(screen), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(keys[0], 0);
    dup2(screen[1], 1);
    for (int fd : {keys[0], keys[1], screen[0], screen[1]}) close(fd);
    execl(ZURORA_PATH, ZURORA_PATH, static_cast<char*>(nullptr));
    _exit(126);
  }
  close(keys[0]);
  close(screen[1]);
  const std::string typed = "a" + std::string(2000, '\r');
  ASSERT_EQ(write(keys[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::this_thread::sleep_for(500ms);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended before the signal";

  const auto sent = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() - sent < 5s)
    std::this_thread::sleep_for(5ms);
  const auto took = std::chrono::steady_clock::now() - sent;
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(keys[1]);
  close(screen[0]);
  EXPECT_EQ(ended, pid);
  EXPECT_LT(took, 1s);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(names_and_sizes(dir), before);
}

}  // namespace
