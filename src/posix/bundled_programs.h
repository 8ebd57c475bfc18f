// The programs installed beside zurora: its command interpreter and the
// spooler side of a print job.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `name` in the directory of the running executable (found through
// /proc/self/exe); `name` alone when the executable cannot be found.
std::string bundled_program_path(std::string_view name);

// zurora-cmd beside the running executable.
inline std::string bundled_interpreter_path() { return bundled_program_path("zurora-cmd"); }

}  // namespace platform
