// The programs installed with zurora: its command interpreter, beside it,
// and the spooler side of a print job, which only zurora starts and which
// is installed out of PATH, in the prefix's libexec/zurora/.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `name` in `directory` (ending in "/") where it is a program there, as in
// a build tree and beside an installed zurora; else in the installed
// layout's libexec/zurora/ beside `directory`'s bin/, where it is a program
// there; else `name` in `directory`, whose start then fails as it would.
std::string bundled_program_path_from(std::string_view directory, std::string_view name);

// `name` found as above from the directory of the running executable
// (through /proc/self/exe); `name` alone when the executable cannot be
// found.
std::string bundled_program_path(std::string_view name);

// zurora-cmd beside the running executable.
inline std::string bundled_interpreter_path() { return bundled_program_path("zurora-cmd"); }

}  // namespace platform
