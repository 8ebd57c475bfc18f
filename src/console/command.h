// Handing one command line to the command interpreter.
#pragma once

#include <string_view>

#include "console/console.h"
#include "console/ports.h"

namespace console {

inline constexpr std::size_t command_line_limit = 124;

// Runs `command_line` through the interpreter and waits for it: the screen
// is released to it and reclaimed afterwards, and the clock's countdown
// stands still meanwhile. `hand_printer`: the interpreter gets the open
// printer channel (the copy of a print command). Returns how the run went.
// Raises "Illegal function call" for a line over 124 characters or an
// interpreter that cannot start, "Out of memory" when there is no memory
// to start it.
RunOutcome run_command(Console& console, Interpreter& interpreter, std::string_view command_line,
                       bool hand_printer = false);

// What the screen is after a run of `command_line` that went as `outcome`
// says. The system relies on "cls" clearing the screen, and on nothing else.
Aftermath aftermath_of(std::string_view command_line, const RunOutcome& outcome);

}  // namespace console
