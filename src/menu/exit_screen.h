// The way out: the interpreter clears the screen, a four-line thank-you
// banner is written, and the program ends with status 0.
#pragma once

#include "program/program.h"

namespace menu {

[[noreturn]] void show_exit_screen(program::Program& program);

}  // namespace menu
