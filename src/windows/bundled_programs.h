// The programs installed beside zurora.exe: its command interpreter.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `name` in the directory of the running executable, as UTF-8; `name`
// alone when the executable cannot be found.
std::string bundled_program_path(std::string_view name);

// zurora-cmd.exe beside the running executable.
inline std::string bundled_interpreter_path() { return bundled_program_path("zurora-cmd.exe"); }

}  // namespace platform
