// The program's children are found in /proc: a process whose parent is the
// program is its child, started by it or handed to it. A pid seen there
// cannot be another process's until the program reaps it, so signalling it
// is safe.
#include "posix/reaper.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform::reaper {

namespace {

using Clock = std::chrono::steady_clock;
// After the SIGKILL: a process in an uninterruptible wait may take a while.
constexpr auto kill_limit = std::chrono::milliseconds(500);

std::vector<pid_t>& kept() {
  static std::vector<pid_t> children;
  return children;
}

// Whether the program has any child at all, ended or not, without reaping
// one: the common case, nothing left, needs no look through /proc.
bool has_children() {
  siginfo_t info{};
  return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 || errno != ECHILD;
}

// The parent of the process /proc/<name> describes; -1 when it cannot say.
pid_t parent_of(const char* name) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/stat", name);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char stat[512];
  const ssize_t n = read(fd, stat, sizeof stat - 1);
  close(fd);
  if (n <= 0) return -1;
  // "pid (name) state ppid ...": the name may hold blanks and parentheses.
  const char* end = stat + n;
  const char* paren = nullptr;
  for (const char* c = stat; c < end; ++c)
    if (*c == ')') paren = c;
  if (paren == nullptr || end - paren < 5) return -1;
  pid_t parent = -1;
  std::from_chars(paren + 4, end, parent);
  return parent;
}

// The program's children that are not kept.
std::vector<pid_t> strays() {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(proc)) {
    pid_t pid = 0;
    const char* name = entry->d_name;
    const auto [last, error] = std::from_chars(name, name + std::strlen(name), pid);
    if (error != std::errc{} || *last != '\0' || pid <= 0) continue;
    if (parent_of(name) != self) continue;
    if (std::find(kept().begin(), kept().end(), pid) == kept().end()) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

bool reaped(pid_t pid) {
  const pid_t result = waitpid(pid, nullptr, WNOHANG);
  return result == pid || (result < 0 && errno == ECHILD);
}

}  // namespace

void adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

void keep(pid_t child) { kept().push_back(child); }

void release(pid_t child) noexcept { std::erase(kept(), child); }

void end_strays(std::chrono::milliseconds grace) noexcept {
  try {
    const auto kill_from = Clock::now() + grace;
    std::vector<pid_t> told;
    // A stray that ends may hand the program strays of its own: looked for
    // again until none is left.
    while (has_children()) {
      std::vector<pid_t> left = strays();
      std::erase_if(left, reaped);
      if (left.empty()) return;
      const auto now = Clock::now();
      if (now >= kill_from + kill_limit) return;
      for (const pid_t pid : left) {
        if (now >= kill_from) {
          kill(pid, SIGKILL);
        } else if (std::find(told.begin(), told.end(), pid) == told.end()) {
          kill(pid, SIGTERM);
          kill(pid, SIGCONT);
          told.push_back(pid);
        }
      }
      usleep(5000);
    }
  } catch (...) {
    // No memory to list them: what is left stays.
  }
}

}  // namespace platform::reaper
