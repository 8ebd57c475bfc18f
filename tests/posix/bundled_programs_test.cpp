// Finding a program installed with zurora: beside the executable (a build
// tree, zurora-cmd in an installed bin/), else in the installed layout's
// libexec/zurora/ (zurora-spool), else beside it, to fail there.
#include "posix/bundled_programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/board.h"
#include "support/posix/shell_script.h"

namespace {

namespace fs = std::filesystem;

// What stands at one of the two places looked in: no file, a script that exits with 0, or a file
// with script text written without going through write_script.
enum class Made { none, program, not_executable };

void make(const support::ScratchDir& dir, const std::string& name, Made made) {
  if (made == Made::none) return;
  if (made == Made::program) {
    support::write_script(dir, name, "exit 0\n");
  } else {
    dir.write(name, "#!/bin/sh\n");
  }
}

TEST(BundledPrograms, BesideTheExecutableFirstThenTheInstalledLayout) {
  struct Case {
    const char* what;
    Made beside;
    Made installed;
    // False also where neither place has a program to run: the path beside the executable is then
    // still the answer, though nothing may be there.
    bool found_installed;
  } cases[] = {
      {"a build tree", Made::program, Made::none, false},
      {"the installed layout", Made::none, Made::program, true},
      {"both: beside wins", Made::program, Made::program, false},
      {"beside, not executable", Made::not_executable, Made::program, true},
      {"installed, not executable", Made::none, Made::not_executable, false},
      {"neither", Made::none, Made::none, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // New for each case, so a program made for one row can't be found by the next.
    const support::ScratchDir dir;
    fs::create_directories(dir.path() + "/bin");
    fs::create_directories(dir.path() + "/libexec/zurora");
    make(dir, "bin/zurora-spool", c.beside);
    make(dir, "libexec/zurora/zurora-spool", c.installed);
    const std::string bin = dir.path() + "/bin/";
    // Compared as text, so the ".." must come back unresolved: the second row wants
    // bin/../libexec/zurora/zurora-spool under the scratch directory, not the shorter path to the
    // same file.
    EXPECT_EQ(platform::bundled_program_path_from(bin, "zurora-spool"),
              c.found_installed ? bin + "../libexec/zurora/zurora-spool" : bin + "zurora-spool");
  }
}

}  // namespace
