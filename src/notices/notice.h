// The two fixed failure notices, and the end of the program when a failure
// or a break is not caught.
#pragma once

#include "console/failure.h"
#include "program/program.h"

namespace notices {

// Shows the armed notice on a cleared screen with a beep, for a pause that
// a key or the next clock tick ends. The command loop then returns to the
// menu.
void show_notice(program::Program& program);

// A failure nothing caught: its message and where it happened, then, on a
// terminal, "Hit any key to return to system" and one key.
void report_uncaught(program::Program& program, const console::Failure& failure);

// Ctrl-C or Ctrl-Break at a prompt: "*Break*" after the typed text, then
// "Hit any key to return to system" and one key.
void report_break(program::Program& program);

}  // namespace notices
