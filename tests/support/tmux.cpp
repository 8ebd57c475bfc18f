/*
 * Runs a command in a tmux server of its own, types into it and reads back its screen. The
 * session's methods build arguments for tmux(), which adds the socket name and hands the line to
 * run_shell(), so apart from that name the session's state lives in the server. The constructor
 * starts the server and the destructor kills it; the two waits poll it until a deadline.
 */
#include "support/tmux.h"

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace support {

// Inside single quotes the shell expands nothing; a quote in the text closes them, adds an escaped
// quote and opens them again, so it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string run_shell(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // When the pipe cannot be opened, `status` is left as the caller set it; a command ended by a
  // signal gives -1.
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

TmuxSession::TmuxSession(const std::string& command, const std::string& directory, int width,
                         int height) {
  static std::atomic<int> counter{0};
  // The process id keeps parallel test programs apart, the counter the sessions within one, so
  // kill-server ends only this session's server.
  socket_ = "zurora-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  tmux("-f /dev/null new-session -d -s main -x " + std::to_string(width) + " -y " +
       std::to_string(height) + " -c " + shell_quote(directory) + " " + shell_quote(command));
  // Keeps the pane after its command ends, so that wait_for_exit() can still ask for pane_dead.
  tmux("set-option -t main remain-on-exit on");
  tmux("set-option -t main status off");
  resize(width, height);
}

TmuxSession::~TmuxSession() { tmux("kill-server"); }

std::string TmuxSession::tmux(const std::string& arguments) {
  return run_shell("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
}

void TmuxSession::send_keys(const std::string& keys) { tmux("send-keys -t main " + keys); }

// With -l a text such as "Enter" is typed as letters, where send_keys() would press the key.
void TmuxSession::send_text(const std::string& text) { tmux("send-keys -t main -l " + shell_quote(text)); }

void TmuxSession::resize(int width, int height) {
  tmux("resize-window -t main -x " + std::to_string(width) + " -y " + std::to_string(height));
}

std::string TmuxSession::capture(bool with_escapes) {
  return tmux(std::string("capture-pane -p -t main") + (with_escapes ? " -e" : ""));
}

bool TmuxSession::wait_for(const std::string& text, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool TmuxSession::wait_for_exit(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    // Only the start is compared, since the answer ends in a line feed.
    if (tmux("display-message -p -t main '#{pane_dead}'").rfind("1", 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string TmuxSession::cursor() {
  // tmux counts from 0, so "9,36" becomes "10,37"; an answer without a comma is returned as it is.
  std::string xy = tmux("display-message -p -t main '#{cursor_y},#{cursor_x}'");
  const auto comma = xy.find(',');
  if (comma == std::string::npos) return xy;
  return std::to_string(std::stoi(xy.substr(0, comma)) + 1) + "," +
         std::to_string(std::stoi(xy.substr(comma + 1)) + 1);
}

bool TmuxSession::cursor_visible() {
  return tmux("display-message -p -t main '#{cursor_flag}'").rfind("1", 0) == 0;
}

int TmuxSession::pid() {
  std::string p = tmux("display-message -p -t main '#{pane_pid}'");
  return p.empty() ? -1 : std::stoi(p);
}

}  // namespace support
