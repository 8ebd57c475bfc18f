// Starting the command interpreter: the program COMSPEC names, else the
// fallback; its arguments; how the run went; what a start that fails
// returns; that it runs with no signal blocked or ignored whatever the
// program does, but for the two that let it use the terminal from a
// process group of its own; and that nothing it starts outlives it.
#include "posix/bundled_programs.h"
#include "posix/spawn_interpreter.h"

#include "posix/printer_device.h"
#include "posix/reaper.h"
#include "posix/signals.h"
#include "support/posix/processes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::SpawnInterpreter;
using End = console::RunOutcome::End;

// The errno of a start that failed, 0 for a run that started.
int start_error(const console::RunOutcome& outcome) {
  return outcome.end == End::not_started ? outcome.error : 0;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& text, fs::perms perms) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

constexpr auto executable = fs::perms::owner_all;
constexpr auto not_executable = fs::perms::owner_read | fs::perms::owner_write;

// Writes its arguments, one per line in brackets, to the file "record"
// beside it (the tag names which script ran), then its own signal mask and
// ignored set.
std::string recorder(const std::string& tag) {
  return "#!/bin/sh\n"
         "out=\"$(dirname \"$0\")/record\"\n"
         "{ echo " + tag + " $#; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
         "  while read -r line; do case $line in SigBlk*|SigIgn*) echo \"$line\";; esac; done < /proc/$$/status\n"
         "} > \"$out\"\n"
         "echo to-stdout; echo to-stderr >&2\n"
         "exit 3\n";
}

class SpawnInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zurora-spawn-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    if (const char* value = std::getenv("COMSPEC")) saved_comspec_ = value;
    write_file(dir_ / "comspec.sh", recorder("comspec"), executable);
    write_file(dir_ / "fallback.sh", recorder("fallback"), executable);
  }
  void TearDown() override {
    if (saved_comspec_) {
      setenv("COMSPEC", saved_comspec_->c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
    unsetenv("COMSPECX");
    unsetenv("comspec");
    unsetenv(platform::printer_fd_variable);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::string record() const { return read_file(dir_ / "record"); }
  // The output the interpreter leaves on its standard output and error.
  SpawnInterpreter interpreter() const { return SpawnInterpreter(path("fallback.sh"), path("output")); }

  fs::path dir_;
  std::optional<std::string> saved_comspec_;
};

// A signal set from /proc/<pid>/status in a record: bit n-1 is signal n.
std::uint64_t status_mask(const std::string& record, const std::string& field) {
  auto at = record.find(field + ":\t");
  if (at == std::string::npos) return ~std::uint64_t{0};
  return std::stoull(record.substr(at + field.size() + 2, 16), nullptr, 16);
}

// The lines of a record that hold its arguments.
std::string arguments_of(const std::string& record) {
  return record.substr(0, record.find("SigBlk"));
}

TEST_F(SpawnInterpreterTest, ComspecGetsSlashCAndTheLineAsOneArgument) {
  setenv("COMSPEC", path("comspec.sh").c_str(), 1);
  // Nothing in the line is taken apart or expanded on the way.
  EXPECT_EQ(start_error(interpreter().run("COPY  \"A B\" * $HOME PRN:", false)), 0);
  EXPECT_EQ(arguments_of(record()), "comspec 2\n[/C]\n[COPY  \"A B\" * $HOME PRN:]\n");
}

TEST_F(SpawnInterpreterTest, EmptyLineIsStillAnArgument) {
  setenv("COMSPEC", path("comspec.sh").c_str(), 1);
  EXPECT_EQ(start_error(interpreter().run("", false)), 0);
  EXPECT_EQ(arguments_of(record()), "comspec 2\n[/C]\n[]\n");
}

TEST_F(SpawnInterpreterTest, WithoutComspecTheFallbackRuns) {
  unsetenv("COMSPEC");
  // Only an entry beginning with exactly "COMSPEC=" names the interpreter.
  setenv("COMSPECX", path("comspec.sh").c_str(), 1);
  setenv("comspec", path("comspec.sh").c_str(), 1);
  const console::RunOutcome outcome = interpreter().run("cls", false);
  EXPECT_EQ(start_error(outcome), 0);
  EXPECT_TRUE(outcome.bundled);
  EXPECT_EQ(arguments_of(record()), "fallback 2\n[/C]\n[cls]\n");
}

TEST_F(SpawnInterpreterTest, ExitStatusSaysWhetherTheRunCompletedAndOutputGoesToTheFile) {
  setenv("COMSPEC", path("comspec.sh").c_str(), 1);
  const console::RunOutcome failed = interpreter().run("x", false);
  EXPECT_EQ(failed.end, End::failed);  // it exits with 3
  EXPECT_FALSE(failed.bundled);
  EXPECT_EQ(read_file(dir_ / "output"), "to-stdout\nto-stderr\n");
  write_file(dir_ / "fine.sh", "#!/bin/sh\necho fine\n", executable);
  setenv("COMSPEC", path("fine.sh").c_str(), 1);
  EXPECT_EQ(interpreter().run("y", false).end, End::completed);
  EXPECT_EQ(read_file(dir_ / "output"), "to-stdout\nto-stderr\nfine\n");
  // Named by its own path, the bundled interpreter is still known as such.
  setenv("COMSPEC", path("fallback.sh").c_str(), 1);
  EXPECT_TRUE(interpreter().run("z", false).bundled);
}

TEST_F(SpawnInterpreterTest, StartThatFailsReturnsItsErrno) {
  write_file(dir_ / "plain.sh", recorder("plain"), not_executable);
  write_file(dir_ / "garbage", std::string("\x7f" "ELF garbage", 12), executable);
  struct Case {
    std::string comspec;
    int error;
  } cases[] = {
      {path("missing"), ENOENT},
      {path("missing-dir/cmd"), ENOENT},
      {"", ENOENT},
      {path("plain.sh"), EACCES},
      {dir_.string(), EACCES},
      {path("garbage"), ENOEXEC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comspec);
    setenv("COMSPEC", c.comspec.c_str(), 1);
    EXPECT_EQ(start_error(interpreter().run("cls", false)), c.error);
  }
  EXPECT_FALSE(fs::exists(dir_ / "record"));
  if (fs::exists(dir_ / "output")) {
    EXPECT_EQ(read_file(dir_ / "output"), "");
  }
}

TEST_F(SpawnInterpreterTest, ChildHasNoSignalBlockedAndOnlyTheTerminalStopsIgnored) {
  setenv("COMSPEC", path("comspec.sh").c_str(), 1);
  sigset_t blocked, saved_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGWINCH);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &blocked, &saved_mask), 0);
  struct sigaction ignore {}, saved_int {}, saved_quit {}, saved_pipe {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved_int);
  sigaction(SIGQUIT, &ignore, &saved_quit);
  sigaction(SIGPIPE, &ignore, &saved_pipe);

  const int result = start_error(interpreter().run("cls", false));

  sigaction(SIGINT, &saved_int, nullptr);
  sigaction(SIGQUIT, &saved_quit, nullptr);
  sigaction(SIGPIPE, &saved_pipe, nullptr);
  sigprocmask(SIG_SETMASK, &saved_mask, nullptr);

  EXPECT_EQ(result, 0);
  std::string text = record();
  EXPECT_EQ(status_mask(text, "SigBlk"), 0u) << text;
  // The C library's own signals, between 31 and SIGRTMIN, come out of
  // posix_spawn ignored whatever is asked; no program can use them.
  std::uint64_t reserved = 0;
  for (int sig = 32; sig < SIGRTMIN; ++sig) reserved |= std::uint64_t{1} << (sig - 1);
  // Its group is not the terminal's foreground one: with these two ignored
  // it may still set the terminal's modes and write on it.
  const std::uint64_t terminal_stops = std::uint64_t{1} << (SIGTTOU - 1) | std::uint64_t{1} << (SIGTTIN - 1);
  EXPECT_EQ(status_mask(text, "SigIgn") & ~reserved, terminal_stops) << text;
}

// The interpreter can read nothing of the program's input, and gets the
// printer channel, blocking, only for a print command's copy and while one
// is open; a ZURORA_PRINTER_FD the program itself was started with never
// reaches it.
TEST_F(SpawnInterpreterTest, InputIsNullAndTheOpenPrinterGoesOnlyToAPrintCommand) {
  write_file(dir_ / "probe.sh",
             "#!/bin/sh\n"
             "{ readlink /proc/$$/fd/0; echo \"fd=${ZURORA_PRINTER_FD:-none}\"\n"
             "  [ -n \"$ZURORA_PRINTER_FD\" ] && sed -n 's/^flags:[[:space:]]*//p' /proc/$$/fdinfo/$ZURORA_PRINTER_FD\n"
             "} > \"$(dirname \"$0\")/record\"\n",
             executable);
  setenv("COMSPEC", path("probe.sh").c_str(), 1);
  setenv(platform::printer_fd_variable, "1", 1);
  SpawnInterpreter spawn = interpreter();
  EXPECT_EQ(start_error(spawn.run("cls", false)), 0);
  EXPECT_EQ(record(), "/dev/null\nfd=none\n");

  platform::LinuxPrinter printer("/dev/null");
  spawn.set_printer(&printer);
  EXPECT_EQ(start_error(spawn.run("COPY CALLERS.LOG PRN:", true)), 0);
  EXPECT_EQ(record(), "/dev/null\nfd=none\n");  // not open yet: nothing to hand

  printer.open();
  EXPECT_EQ(start_error(spawn.run("cls", false)), 0);
  EXPECT_EQ(record(), "/dev/null\nfd=none\n");  // open, but this is no print command
  EXPECT_EQ(start_error(spawn.run("COPY CALLERS.LOG PRN:", true)), 0);
  unsetenv(platform::printer_fd_variable);
  std::istringstream lines(record());
  std::string input, fd_line, flags;
  std::getline(lines, input);
  std::getline(lines, fd_line);
  std::getline(lines, flags);
  EXPECT_EQ(input, "/dev/null");
  ASSERT_EQ(fd_line.rfind("fd=", 0), 0u) << record();
  const int fd = std::stoi(fd_line.substr(3));
  EXPECT_EQ(std::stoi(flags, nullptr, 8) & O_NONBLOCK, 0) << "blocking for the interpreter";
  EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "non-blocking again for the program";
}

// What a run leaves outside its process group comes to the program, its
// subreaper: a process that called setsid and stays, one that also ignores
// the signals that end it, one that ends soon after the run, and one that
// has ended already. None of them is left once the run is over, running or
// as a zombie; a child of the program's own that outlives runs by design
// (the spooler side of a print job) is left alone.
TEST_F(SpawnInterpreterTest, NothingTheRunLeftOutsideItsGroupIsLeft) {
  write_file(dir_ / "leaves.sh",
             "#!/bin/sh\n"
             "cd \"$(dirname \"$0\")\"\n"
             "setsid sh -c 'echo $$ >> left; exec sleep 3002' &\n"
             "setsid sh -c 'trap \"\" TERM HUP INT; echo $$ >> left; exec sleep 3003' &\n"
             "setsid sh -c 'echo $$ >> left; exec sleep 0.3' &\n"
             "setsid sh -c 'echo $$ >> left' &\n"
             "until [ \"$(wc -l < left 2>/dev/null)\" -eq 4 ]; do sleep 0.01; done\n"
             "sleep 0.1\n",
             executable);
  setenv("COMSPEC", path("leaves.sh").c_str(), 1);
  // The program's own child: ended by the test, whatever the checks say.
  struct OwnChild {
    pid_t pid = fork();
    OwnChild() {
      if (pid == 0) {
        pause();
        _exit(0);
      }
      platform::reaper::keep(pid);
    }
    ~OwnChild() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      platform::reaper::release(pid);
    }
  } own;
  ASSERT_GT(own.pid, 0);

  SpawnInterpreter spawn = interpreter();
  EXPECT_EQ(spawn.run("cls", false).end, End::completed);

  std::istringstream left(read_file(dir_ / "left"));
  int count = 0;
  for (pid_t pid; left >> pid; ++count) {
    EXPECT_NE(kill(pid, 0), 0) << "process " << pid << " is still there";
  }
  EXPECT_EQ(count, 4);
  const std::vector<support::ProcessEntry> children = support::children_of(getpid());
  std::string listed;
  for (const auto& child : children) listed += " " + child.name + ":" + child.state;
  ASSERT_EQ(children.size(), 1u) << "children:" << listed;
  EXPECT_EQ(children[0].pid, own.pid);
  EXPECT_NE(children[0].state, 'Z');
}

TEST(SpawnInterpreter, BundledInterpreterIsBesideTheExecutable) {
  fs::path bundled = platform::bundled_interpreter_path();
  EXPECT_EQ(bundled.filename(), "zurora-cmd");
  EXPECT_EQ(bundled.parent_path(), fs::read_symlink("/proc/self/exe").parent_path());
}

}  // namespace

namespace {

// Ctrl-C typed while the interpreter has the terminal is the interpreter's:
// it must not reach the program as a Ctrl-Break waiting for its next prompt.
TEST(SpawnInterpreterSignals, InterruptDuringTheRunIsNotTheProgramsBreak) {
  platform::signals::install();
  while (platform::signals::take_interrupt()) {
  }
  const std::string dir = std::filesystem::temp_directory_path() / "zurora-spawn-int";
  std::filesystem::create_directories(dir);
  const std::string script = dir + "/interrupts.sh";
  std::ofstream(script) << "#!/bin/sh\nkill -INT $PPID\nsleep 0.1\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  setenv("COMSPEC", script.c_str(), 1);
  platform::SpawnInterpreter interpreter("/nonexistent");
  EXPECT_EQ(start_error(interpreter.run("cls", false)), 0);
  unsetenv("COMSPEC");
  EXPECT_FALSE(platform::signals::take_interrupt());
  // Afterwards SIGINT from outside is Ctrl-Break again.
  raise(SIGINT);
  EXPECT_TRUE(platform::signals::take_interrupt());
  std::filesystem::remove_all(dir);
}

}  // namespace
