// Starting the command interpreter. posix_spawn reports a failed exec as
// its own result, so a missing or unusable interpreter comes back as an
// errno and never as a child that exits at once.
#include "posix/spawn_interpreter.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/termination.h"
#include "posix/printer_device.h"
#include "posix/reaper.h"
#include "posix/signals.h"

extern char** environ;

namespace platform {

namespace {

// posix_spawn's attribute and file action objects, destroyed on every path.
// The interpreter starts as the leader of a process group of its own, so
// that everything it starts can be found and ended with it.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  bool has_attr = false, has_actions = false;
  int error = 0;

  SpawnSetup() {
    error = posix_spawnattr_init(&attr);
    if (error != 0) return;
    has_attr = true;
    error = posix_spawn_file_actions_init(&actions);
    if (error != 0) return;
    has_actions = true;
    sigset_t empty, reset;
    sigemptyset(&empty);
    sigfillset(&reset);
    // These two cannot be caught, so they have nothing to reset.
    sigdelset(&reset, SIGKILL);
    sigdelset(&reset, SIGSTOP);
    // Left ignored (TerminalAccess): the group is not the terminal's
    // foreground one, and must still set its modes and write on it.
    sigdelset(&reset, SIGTTOU);
    sigdelset(&reset, SIGTTIN);
    error = posix_spawnattr_setsigmask(&attr, &empty);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attr, &reset);
    if (error == 0) error = posix_spawnattr_setpgroup(&attr, 0);
    if (error == 0)
      error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnSetup() {
    if (has_actions) posix_spawn_file_actions_destroy(&actions);
    if (has_attr) posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The keys stay the program's while the interpreter runs, so the terminal's
// foreground group stays the program's: the interpreter's group is not it.
// With SIGTTOU ignored, such a group may still set the terminal's modes
// (stty) and write on it; with SIGTTIN ignored, a read of the terminal
// fails instead of stopping it for ever. Ignored here while the
// interpreter starts, it inherits both.
class TerminalAccess {
 public:
  TerminalAccess() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTOU, &ignore, &saved_ttou_);
    sigaction(SIGTTIN, &ignore, &saved_ttin_);
  }
  ~TerminalAccess() {
    sigaction(SIGTTOU, &saved_ttou_, nullptr);
    sigaction(SIGTTIN, &saved_ttin_, nullptr);
  }
  TerminalAccess(const TerminalAccess&) = delete;
  TerminalAccess& operator=(const TerminalAccess&) = delete;

 private:
  struct sigaction saved_ttou_ {}, saved_ttin_ {};
};

// The wait when no key reader is given: signals only. Without the wake
// pipe (signals not installed) the child is looked at every few ms.
class SignalWait : public BusyWait {
 public:
  void wait_for_event() override {
    console::check_requests();
    pollfd p{signals::wake_fd(), POLLIN, 0};
    if (poll(&p, 1, p.fd >= 0 ? 200 : 5) > 0) signals::drain();
    console::check_requests();
  }
};

// The printer channel, blocking for the interpreter while it runs and
// non-blocking again for the program afterwards.
class PrinterLent {
 public:
  explicit PrinterLent(PrinterChannel* printer) : printer_(printer), fd_(printer ? printer->lend() : -1) {}
  ~PrinterLent() {
    if (fd_ >= 0) printer_->take_back();
  }
  PrinterLent(const PrinterLent&) = delete;
  PrinterLent& operator=(const PrinterLent&) = delete;
  int fd() const { return fd_; }

 private:
  PrinterChannel* printer_;
  int fd_;
};

// The program's environment for the interpreter: ZURORA_PRINTER_FD names
// the handed channel, and is left out when none is handed, so that an
// inherited value can never point at another descriptor.
class ChildEnvironment {
 public:
  explicit ChildEnvironment(int printer_fd) {
    const std::string prefix = std::string(printer_fd_variable) + "=";
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) pointers_.push_back(*entry);
    }
    if (printer_fd >= 0) {
      handed_ = prefix + std::to_string(printer_fd);
      pointers_.push_back(handed_.data());
    }
    pointers_.push_back(nullptr);
  }
  char** get() { return pointers_.data(); }

 private:
  std::string handed_;
  std::vector<char*> pointers_;
};

// How long what the run left outside its group may take to end when asked
// to, before it is made to: as long as the group gets.
constexpr auto strays_grace = std::chrono::milliseconds(100);

// The interpreter and its process group, which holds everything it
// started. When the interpreter has ended, and on every way out, whatever
// is left of the group is asked to end (SIGTERM), then made to (SIGKILL)
// a moment later: it may ignore SIGTERM and SIGHUP. Those of them that the
// interpreter left behind are the program's children by then (it is their
// subreaper), so they are reaped here too; and so is every other process
// of the run that the program was handed, in a group or session of its own.
class Job {
 public:
  explicit Job(pid_t pid) : pid_(pid) {}
  ~Job() {
    if (!leader_ended()) kill(pid_, SIGTERM);
    end_group();
    reaper::end_strays(strays_grace);
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Reaps the interpreter once it has ended.
  bool leader_ended() {
    if (!ended_) {
      const pid_t result = waitpid(pid_, &status_, WNOHANG);
      ended_ = result == pid_ || (result < 0 && errno == ECHILD);
    }
    return ended_;
  }
  // Ctrl-C or Ctrl-Break during the run: the interpreter's group is
  // interrupted, as the terminal interrupts its foreground group.
  void interrupt() const { kill(-pid_, SIGINT); }
  bool completed() const { return exited_with(0); }
  bool exited_with(int status) const {
    return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == status;
  }

  void end_group() noexcept {
    if (group_empty()) return;
    kill(-pid_, SIGTERM);
    kill(-pid_, SIGCONT);  // a stopped process acts on nothing else
    if (wait_for_group(20)) return;
    kill(-pid_, SIGKILL);
    wait_for_group(100);
  }

 private:
  // Reaps what has ended; true when nothing is left.
  bool group_empty() noexcept {
    if (!ended_) leader_ended();
    while (waitpid(-pid_, nullptr, WNOHANG) > 0) {
    }
    return kill(-pid_, 0) != 0 && errno == ESRCH;
  }
  bool wait_for_group(int rounds) noexcept {
    for (int i = 0; i < rounds; ++i) {
      if (group_empty()) return true;
      usleep(5000);
    }
    return group_empty();
  }

  pid_t pid_;
  int status_ = 0;
  bool ended_ = false;
};

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

SpawnInterpreter::SpawnInterpreter(std::string fallback, std::optional<std::string> output)
    : fallback_(std::move(fallback)), output_(std::move(output)) {
  // Whatever an interpreter leaves behind comes to the program, which ends it.
  reaper::adopt_orphans();
}

console::RunOutcome SpawnInterpreter::run(std::string_view command_line, bool hand_printer) {
  std::string program = comspec_from_environment().value_or(fallback_);
  console::RunOutcome outcome;
  outcome.bundled = program == fallback_ || same_file(program, fallback_);
  std::string slash_c = "/C";
  std::string line(command_line);
  char* argv[] = {program.data(), slash_c.data(), line.data(), nullptr};

  SpawnSetup setup;
  int error = setup.error;
  if (error == 0) error = posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (error == 0 && output_) {
    error = posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, output_->c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (error == 0) error = posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
  }
  // Only a print command's copy gets the printer.
  const PrinterLent printer(hand_printer ? printer_ : nullptr);
  // A dup2 onto itself clears close-on-exec: the child inherits it.
  if (error == 0 && printer.fd() >= 0)
    error = posix_spawn_file_actions_adddup2(&setup.actions, printer.fd(), printer.fd());
  pid_t pid = 0;
  if (error == 0) {
    ChildEnvironment environment(printer.fd());
    const TerminalAccess access;
    error = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv, environment.get());
  }
  if (error != 0) {
    outcome.end = console::RunOutcome::End::not_started;
    outcome.error = error;
    return outcome;
  }

  // The exit status says whether the run did its job; what it did is its
  // own business.
  Job job(pid);
  SignalWait signals_only;
  BusyWait& busy = busy_ != nullptr ? *busy_ : signals_only;
  bool interrupted = false;
  while (!job.leader_ended()) {
    if (signals::take_interrupt()) {
      job.interrupt();
      interrupted = true;
    }
    busy.wait_for_event();
  }
  // A Ctrl-C that came as it ended was the run's too.
  signals::take_interrupt();
  job.end_group();
  outcome.end = job.completed() ? console::RunOutcome::End::completed : console::RunOutcome::End::failed;
  outcome.interrupted = interrupted && !job.completed();
  // Only the bundled interpreter's status is known to say so.
  outcome.printer_failed =
      outcome.bundled && hand_printer && job.exited_with(console::printer_failed_status);
  return outcome;
}

std::optional<std::string> comspec_from_environment() {
  static constexpr char prefix[] = "COMSPEC=";
  constexpr std::size_t prefix_size = sizeof prefix - 1;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, prefix, prefix_size) == 0) return std::string(*entry + prefix_size);
  }
  return std::nullopt;
}


}  // namespace platform
