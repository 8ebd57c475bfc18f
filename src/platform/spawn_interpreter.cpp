// Starting the command interpreter. posix_spawn reports a failed exec as
// its own result, so a missing or unusable interpreter comes back as an
// errno and never as a child that exits at once.
#include "platform/spawn_interpreter.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/termination.h"
#include "platform/printer_device.h"
#include "platform/signals.h"

extern char** environ;

namespace platform {

namespace {

// posix_spawn's attribute and file action objects, destroyed on every path.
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
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    // These two cannot be caught, so they have nothing to reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    error = posix_spawnattr_setsigmask(&attr, &empty);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attr, &all);
    if (error == 0) error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    if (has_actions) posix_spawn_file_actions_destroy(&actions);
    if (has_attr) posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// While the interpreter has the terminal, Ctrl-C typed there is its own:
// the program ignores SIGINT until it ends (the interpreter starts with
// every signal at its default), so it never becomes the program's
// Ctrl-Break. The terminal sends no other signal meanwhile (TtyMode::lend).
class InterruptIgnored {
 public:
  InterruptIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &saved_);
  }
  ~InterruptIgnored() { sigaction(SIGINT, &saved_, nullptr); }
  InterruptIgnored(const InterruptIgnored&) = delete;
  InterruptIgnored& operator=(const InterruptIgnored&) = delete;

 private:
  struct sigaction saved_ {};
};

// The wait when no key reader is given: signals only. Without the wake
// pipe (signals not installed) the child is looked at every few ms.
class SignalWait : public BusyWait {
 public:
  void wait_for_event() override {
    console::check_termination();
    pollfd p{signals::wake_fd(), POLLIN, 0};
    if (poll(&p, 1, p.fd >= 0 ? 200 : 5) > 0) signals::drain();
    console::check_termination();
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

// The interpreter's process, reaped on every way out. One that the program
// stops waiting for is asked to end (SIGTERM), then made to (SIGKILL) if it
// has not ended a moment later: it may ignore SIGTERM and SIGHUP.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (ended()) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 20 && !ended(); ++i) usleep(5000);
    if (ended()) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reaps it once it has ended.
  bool ended() {
    if (!ended_) {
      int status = 0;
      const pid_t result = waitpid(pid_, &status, WNOHANG);
      ended_ = result == pid_ || (result < 0 && errno == ECHILD);
    }
    return ended_;
  }

 private:
  pid_t pid_;
  bool ended_ = false;
};

}  // namespace

SpawnInterpreter::SpawnInterpreter(std::string fallback, std::optional<std::string> output)
    : fallback_(std::move(fallback)), output_(std::move(output)) {}

int SpawnInterpreter::run(std::string_view command_line) {
  std::string program = comspec_from_environment().value_or(fallback_);
  std::string slash_c = "/C";
  std::string line(command_line);
  char* argv[] = {program.data(), slash_c.data(), line.data(), nullptr};

  SpawnSetup setup;
  if (setup.error != 0) return setup.error;
  int error = posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (error == 0 && output_) {
    error = posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, output_->c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (error == 0) error = posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
  }
  const PrinterLent printer(printer_);
  // A dup2 onto itself clears close-on-exec: the child inherits it.
  if (error == 0 && printer.fd() >= 0)
    error = posix_spawn_file_actions_adddup2(&setup.actions, printer.fd(), printer.fd());
  if (error != 0) return error;
  ChildEnvironment environment(printer.fd());

  const InterruptIgnored ignored;
  pid_t pid = 0;
  error = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv, environment.get());
  if (error != 0) return error;

  // The exit status is the interpreter's own business; only its end counts.
  Child child(pid);
  SignalWait signals_only;
  BusyWait& busy = busy_ != nullptr ? *busy_ : signals_only;
  while (!child.ended()) busy.wait_for_event();
  return 0;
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
