/*
 * Finds a process's children by reading the stat file of each numbered entry in /proc and keeping
 * those whose parent matches; a process that ends during the walk gives an empty text and is
 * skipped.
 */
#include "support/posix/processes.h"

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace support {

std::vector<ProcessEntry> children_of(pid_t parent) {
  std::vector<ProcessEntry> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in("/proc/" + name + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
      continue;
    // Skips the parenthesis and the blank: "42 (a) b) S 7" leaves "S 7", so state is S and ppid 7.
    std::istringstream rest(stat.substr(close + 2));
    char state = '?';
    pid_t ppid = -1;
    rest >> state >> ppid;
    if (ppid == parent)
      children.push_back({std::stoi(name), state, stat.substr(open + 1, close - open - 1)});
  }
  closedir(proc);
  return children;
}

}  // namespace support
