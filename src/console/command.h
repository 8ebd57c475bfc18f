// Handing one command line to the command interpreter.
#pragma once

#include <string_view>

#include "console/console.h"
#include "console/ports.h"

namespace console {

inline constexpr std::size_t command_line_limit = 124;

// Runs `command_line` through the interpreter and waits for it: the screen
// is released to it and reclaimed afterwards, and the clock's countdown
// stands still meanwhile. Raises "Illegal function call" for a line over
// 124 characters or an interpreter that cannot start, "Out of memory" when
// there is no memory to start it.
void run_command(Console& console, Interpreter& interpreter, std::string_view command_line);

}  // namespace console
