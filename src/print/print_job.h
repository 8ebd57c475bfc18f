// The print job: a six-line heading written on the printer, then the log
// copied to it by the command interpreter.
#pragma once

#include "logs/catalogue.h"
#include "program/program.h"

namespace print {

program::Next print_log(program::Program& program, const logs::LogSpec& log);

}  // namespace print
