// The mailer log, named by the last line of zurora.cfg.
#pragma once

#include "program/program.h"

namespace logs {

inline constexpr std::size_t mailer_path_limit = 25;

// Sets `mailer_path` to the first 25 characters of zurora.cfg's last line;
// a file with no line leaves it as it was.
void read_mailer_path(program::Program& program);
program::Next view_mailer_log(program::Program& program);

}  // namespace logs
