#include "posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace platform::signals {
namespace {

volatile sig_atomic_t interrupt_flag = 0;
volatile sig_atomic_t resize_flag = 0;
volatile sig_atomic_t continue_flag = 0;
int wake_pipe[2] = {-1, -1};

void handler(int signal_number) {
  const int saved = errno;
  switch (signal_number) {
    case SIGINT: interrupt_flag = 1; break;
    case SIGWINCH: resize_flag = 1; break;
    case SIGCONT:
      // A stop not yet acted on is simply dropped: nothing to take back.
      if (!console::cancel_stop()) continue_flag = 1;
      break;
    case SIGTSTP: console::request_stop(); break;
    case SIGCHLD: break;
    default: console::request_termination(); break;
  }
  if (wake_pipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(wake_pipe[1], &byte, 1);
  }
  errno = saved;
}

bool take(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

void install() {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait wakes up at once
  for (int s : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGWINCH, SIGCONT, SIGTSTP}) sigaction(s, &action, nullptr);
  // The end of the interpreter wakes its wait. Reads and writes elsewhere
  // carry on where it interrupts them.
  action.sa_flags = SA_NOCLDSTOP | SA_RESTART;
  sigaction(SIGCHLD, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int wake_fd() { return wake_pipe[0]; }

void drain() {
  char buffer[64];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

bool take_interrupt() { return take(interrupt_flag); }
bool take_resize() { return take(resize_flag); }
bool take_continue() { return take(continue_flag); }

}  // namespace platform::signals
