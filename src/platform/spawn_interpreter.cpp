// Starting the command interpreter. posix_spawn reports a failed exec as
// its own result, so a missing or unusable interpreter comes back as an
// errno and never as a child that exits at once.
#include "platform/spawn_interpreter.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// While the interpreter has the terminal, Ctrl-C and Ctrl-\ typed there are
// its own: the program ignores them until it ends (the interpreter starts
// with every signal at its default). Ctrl-Z stops both together, so the
// shell's job control sees the program stop and can continue it.
class TerminalSignalsIgnored {
 public:
  TerminalSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &saved_interrupt_);
    sigaction(SIGQUIT, &ignore, &saved_quit_);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &saved_stop_);
  }
  ~TerminalSignalsIgnored() {
    sigaction(SIGINT, &saved_interrupt_, nullptr);
    sigaction(SIGQUIT, &saved_quit_, nullptr);
    sigaction(SIGTSTP, &saved_stop_, nullptr);
  }
  TerminalSignalsIgnored(const TerminalSignalsIgnored&) = delete;
  TerminalSignalsIgnored& operator=(const TerminalSignalsIgnored&) = delete;

 private:
  struct sigaction saved_interrupt_ {};
  struct sigaction saved_quit_ {};
  struct sigaction saved_stop_ {};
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
  if (output_) {
    int error = posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, output_->c_str(),
                                                 O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (error == 0) error = posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
    if (error != 0) return error;
  }

  const TerminalSignalsIgnored ignored;
  pid_t pid = 0;
  int error = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv, environ);
  if (error != 0) return error;

  // The exit status is the interpreter's own business; only its end counts.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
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

std::string bundled_interpreter_path() {
  std::vector<char> buffer(PATH_MAX);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return "zurora-cmd";
  std::string exe(buffer.data(), static_cast<std::size_t>(n));
  auto slash = exe.rfind('/');
  if (slash == std::string::npos) return "zurora-cmd";
  return exe.substr(0, slash + 1) + "zurora-cmd";
}

}  // namespace platform
