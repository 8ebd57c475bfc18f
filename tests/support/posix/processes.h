// Processes as /proc shows them: for the tests that check that nothing of
// a run is left behind, running or as a zombie.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace support {

struct ProcessEntry {
  pid_t pid;
  char state;  // R, S, T (stopped), Z (a zombie) ...
  std::string name;
};

// Every process whose parent is `parent`, zombies included.
std::vector<ProcessEntry> children_of(pid_t parent);

}  // namespace support
