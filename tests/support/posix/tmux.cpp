#include "support/posix/tmux.h"

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace support {

// A quote inside the text closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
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
  // When popen fails, *status keeps the value the caller gave it, so a caller that checks it
  // should preset a failure value.
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = pclose(pipe);
  // A shell ended by a signal has no exit code and is reported as -1.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

namespace {

// A process of the group still runs: a zombie does not count, since the
// init of a container may never reap what is left to it.
bool group_runs(int group) {
  DIR* proc = opendir("/proc");
  if (!proc) return ::kill(-group, 0) == 0;
  bool runs = false;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (name) state ppid pgrp ...: the name may hold blanks and parentheses.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    int parent = 0, pgrp = 0;
    if (rest >> state >> parent >> pgrp && pgrp == group && state != 'Z') {
      runs = true;
      break;
    }
  }
  closedir(proc);
  return runs;
}

}  // namespace

TmuxSession::TmuxSession(const std::string& command, const std::string& directory, int width,
                         int height) {
  static std::atomic<int> counter{0};
  // The process id separates test programs running side by side; the counter separates sessions
  // within one program.
  socket_ = "zurora-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  // With /dev/null as its configuration, tmux ignores the user's own settings, which could change
  // sizes or keys.
  tmux("-f /dev/null new-session -d -s main -x " + std::to_string(width) + " -y " +
       std::to_string(height) + " -c " + shell_quote(directory) + " " + shell_quote(command));
  // Keeps the pane after the command ends, so its last screen can still be read and
  // wait_for_exit() can see pane_dead.
  tmux("set-option -t main remain-on-exit on");
  tmux("set-option -t main status off");
  resize(width, height);
}

TmuxSession::~TmuxSession() {
  // The pane's command leads a session and a process group of its own. The
  // hangup that kill-server sends ends it; whatever of that group outlives
  // the hangup by a few seconds (a program stuck in its exit, a sanitizer's
  // leak check that never finishes on a loaded machine) is killed, so that
  // no test leaves anything running.
  const int leader = pid();
  tmux("kill-server");
  if (leader <= 0) return;
  for (int waited_ms = 0; waited_ms < 5000 && group_runs(leader); waited_ms += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::kill(-leader, SIGKILL);
}

std::string TmuxSession::tmux(const std::string& arguments) {
  return run_shell("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
}

void TmuxSession::send_keys(const std::string& keys) { tmux("send-keys -t main " + keys); }

void TmuxSession::send_text(const std::string& text) { tmux("send-keys -t main -l " + shell_quote(text)); }

void TmuxSession::resize(int width, int height) {
  tmux("resize-window -t main -x " + std::to_string(width) + " -y " + std::to_string(height));
}

std::string TmuxSession::capture(bool with_escapes) {
  return tmux(std::string("capture-pane -p -t main") + (with_escapes ? " -e" : ""));
}

// Replays the captured text with a pen that SGR sequences change and each character copies. Other
// CSI sequences are skipped.
std::vector<std::vector<TermCell>> TmuxSession::cells() {
  const std::string text = tmux("capture-pane -p -e -N -t main");
  std::vector<std::vector<TermCell>> rows(1);
  // The attributes carry on from one line to the next.
  TermCell pen;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      rows.emplace_back();
      ++i;
    } else if (b == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<int> params;
        std::string number;
        for (std::size_t k = i + 2; k <= end; ++k) {
          if (text[k] == ';' || k == end) {
            // An omitted number counts as 0, so a bare ESC[m yields the single parameter 0 and
            // resets the pen.
            params.push_back(number.empty() ? 0 : std::stoi(number));
            number.clear();
          } else {
            number += text[k];
          }
        }
        for (std::size_t k = 0; k < params.size(); ++k) {
          const int v = params[k];
          if (v == 0) pen = TermCell{};
          else if (v == 1) pen.bold = true;
          else if (v == 22) pen.bold = false;
          else if (v == 5) pen.blink = true;
          else if (v == 25) pen.blink = false;
          else if (v >= 30 && v <= 37) pen.fg = v - 30;
          else if (v == 39) pen.fg = -1;
          else if (v >= 40 && v <= 47) pen.bg = v - 40;
          else if (v == 49) pen.bg = -1;
          else if (v >= 90 && v <= 97) pen.fg = v - 90 + 8;
          else if (v >= 100 && v <= 107) pen.bg = v - 100 + 8;
          else if ((v == 38 || v == 48) && k + 2 < params.size() && params[k + 1] == 5) {
            (v == 38 ? pen.fg : pen.bg) = params[k + 2];
            // Steps over the 5 and the index of 38;5;n, which would otherwise be read as
            // attributes: in 38;5;1 the 5 would mean blink and the 1 bold.
            k += 2;
          }
        }
      }
      i = end + 1;
    } else {
      const int length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
      // The shift leaves the lead byte's payload bits: for E2 96 88 the mask is 0x0f, giving 2,
      // then 0x96, then 0x2588.
      char32_t ch = length == 1 ? b : b & (0x7f >> length);
      for (int k = 1; k < length && i + k < text.size(); ++k)
        ch = (ch << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
      TermCell cell = pen;
      cell.ch = ch;
      // Bold shows the bright form of the eight colours.
      if (cell.bold && cell.fg >= 0 && cell.fg < 8) cell.fg += 8;
      // Bold now lives in the colour, so bold red (1 raised to 9) compares equal to red sent as
      // 91.
      cell.bold = false;
      rows.back().push_back(cell);
      i += static_cast<std::size_t>(length);
    }
  }
  // Cells never written are not captured: they are blanks in the
  // terminal's own colours.
  for (auto& row : rows)
    if (row.size() < 80) row.resize(80);
  // A newline at the end of the capture has opened one more row, which comes back as blanks.
  return rows;
}

// The clock is checked before the screen, so a limit of zero returns false without looking.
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
    if (tmux("display-message -p -t main '#{pane_dead}'").rfind("1", 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string TmuxSession::cursor() {
  std::string xy = tmux("display-message -p -t main '#{cursor_y},#{cursor_x}'");
  const auto comma = xy.find(',');
  // Without a comma there is no position to convert; the raw answer, empty if tmux printed
  // nothing, is returned.
  if (comma == std::string::npos) return xy;
  // tmux counts from 0: "4,9" becomes "5,10".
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
