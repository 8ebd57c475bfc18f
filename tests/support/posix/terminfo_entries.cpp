/*
 * Writes two terminfo descriptions to entries.src and has tic compile them into the same
 * directory, judging success by the exit status.
 */
#include "support/posix/terminfo_entries.h"

#include <fstream>

#include "support/posix/tmux.h"

namespace support {

bool compile_test_entries(const std::string& directory) {
  const std::string source = directory + "/entries.src";
  // The unnamed stream closes at the end of this statement, so tic reads a complete file.
  std::ofstream(source)
      << "zurora-nothing|an entry that lacks everything,\n"
         "\tam,\n"
         "zurora-bare|cursor addressing and attributes alone,\n"
         "\tam, xenl, colors#8,\n"
         "\tcup=\\E[%i%p1%d;%p2%dH, setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, sgr0=\\E[m,\n"
         "\tbold=\\E[1m, blink=\\E[5m,\n";
  int status = -1;
  run_shell("tic -x -o " + shell_quote(directory) + " " + shell_quote(source) + " 2>&1", &status);
  return status == 0;
}

}  // namespace support
