// The cursor's style at the end of the program, on a terminal that answers
// the request for it as xterm does: the built program on a pseudo-terminal
// that libvterm shows, its answers written back, the cursor a blinking
// underline before the program starts. That style comes back after a prompt
// or the interpreter's run, and nothing is sent about the shape where it was
// never changed; a terminal that does not answer gets its own shape back
// (CSI 0 SP q, never the entry's Se, a steady block); an answer that comes
// late is still read, so it never reaches the shell.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/posix/tmux.h"
#include "support/posix/vterm_terminal.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string zurora = ZURORA_PATH;
// libvterm's own shape, which DECSCUSR 0 asks for, is a blinking block.
constexpr int blinking_underline = 3, own_shape = 1;

enum class Answer { at_once, late, never };

struct Step {
  const char* text;  // on the screen before the keys are typed
  const char* keys;
};

struct Ended {
  std::string wire;      // every byte the program sent
  int shape = 0;         // the cursor's shape at the end, as DECSCUSR numbers it
  std::string leftover;  // what the shell could read after the program
};

std::string screen_text(const support::VtermTerminal& vt) {
  std::string out;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const char32_t ch = vt.cell(r, c).ch;
      out += ch < 128 ? static_cast<char>(ch) : '?';
    }
    out += '\n';
  }
  return out;
}

// zurora's process: the only child of the shell that started it.
pid_t child_of(pid_t shell) {
  std::ifstream in("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
  pid_t pid = 0;
  in >> pid;
  return pid;
}

Ended run(const support::ScratchDir& dir, Answer answer, const std::vector<Step>& steps, bool terminate) {
  Ended result;
  winsize size{25, 80, 0, 0};
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return result;
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COMSPEC");
    unsetenv("STY");  // the tests may run inside GNU screen
    // Afterwards, whatever the terminal sent that the program left unread.
    const std::string command = support::shell_quote(zurora) +
                                "; stty -icanon -echo min 0 time 3; dd bs=256 count=1 of=leftover 2>/dev/null";
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  support::VtermTerminal vt;
  vt.feed("\x1b[3 q");
  std::string replies, late_answer;
  vt.on_reply = [&](std::string_view bytes) { replies += bytes; };
  constexpr Clock::time_point never = Clock::time_point::max();
  Clock::time_point late_at = never;
  std::size_t step = 0;
  Clock::time_point terminate_at = never;
  const auto give_up = Clock::now() + 10s;
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 10) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // the shell ended
      result.wire.append(buffer, static_cast<std::size_t>(n));
      vt.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    // The answer to the style request goes back as the case says; every
    // other answer at once.
    while (!replies.empty()) {
      std::string piece;
      if (replies.rfind("\x1bP", 0) == 0) {
        const std::size_t end = replies.find("\x1b\\");
        if (end == std::string::npos) break;  // the rest is still to come
        piece = replies.substr(0, end + 2);
        replies.erase(0, piece.size());
        if (answer == Answer::late) late_answer = piece, late_at = Clock::now() + 300ms;
        if (answer != Answer::at_once) continue;
      } else {
        piece = replies.substr(0, replies.find("\x1bP"));
        replies.erase(0, piece.size());
      }
      if (write(master, piece.data(), piece.size()) < 0) break;
    }
    if (Clock::now() >= late_at) {
      if (write(master, late_answer.data(), late_answer.size()) < 0) break;
      late_at = never;
    }
    if (step < steps.size() && screen_text(vt).find(steps[step].text) != std::string::npos) {
      const std::string keys = steps[step].keys;
      if (!keys.empty() && write(master, keys.data(), keys.size()) < 0) break;
      if (++step == steps.size() && terminate) terminate_at = Clock::now() + 100ms;
    }
    if (Clock::now() >= terminate_at) {
      if (const pid_t program = child_of(pid)) kill(program, SIGTERM);
      terminate_at = never;
    }
    if (Clock::now() > give_up) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  result.shape = vt.cursor().shape;
  result.leftover = dir.read("leftover");
  return result;
}

TEST(CursorStyle, TheStyleOfTheStartComesBack) {
  const struct {
    const char* what;
    Answer answer;
    std::vector<Step> steps;
    bool terminate;
    int shape;  // at the end
  } cases[] = {
      {"after the interpreter's run", Answer::at_once, {{"MAILERS LOG", "x"}}, false, blinking_underline},
      {"after a prompt",
       Answer::at_once,
       {{"MAILERS LOG", "c"}, {"Do you wish to Erase", "\r"}, {"MAILERS LOG", "x"}},
       false,
       blinking_underline},
      {"ended before any prompt", Answer::at_once, {{"MAILERS LOG", ""}}, true, blinking_underline},
      {"an answer that comes late", Answer::late, {{"MAILERS LOG", "x"}}, false, blinking_underline},
      // Not known: the terminal's own.
      {"a terminal that does not answer", Answer::never, {{"MAILERS LOG", "x"}}, false, own_shape},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir;
    dir.copy_demo();
    const Ended r = run(dir, c.answer, c.steps, c.terminate);
    EXPECT_NE(r.wire.find("\x1bP$q q\x1b\\"), std::string::npos);
    EXPECT_EQ(r.shape, c.shape);
    // The terminal's own only where the style is not known, never Se, and
    // the underline of the prompts and the run only where there were any.
    EXPECT_EQ(r.wire.find("\x1b[0 q") != std::string::npos, c.answer == Answer::never);
    EXPECT_EQ(r.wire.find("\x1b[2 q"), std::string::npos);
    EXPECT_EQ(r.wire.find("\x1b[4 q") != std::string::npos, !c.terminate);
    EXPECT_EQ(r.leftover, "") << "the answer reached the shell";
  }
}

}  // namespace
