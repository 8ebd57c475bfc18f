// The print job: a six-line heading written on the printer, then the log
// copied to it by the command interpreter.
#pragma once

#include "logs/catalogue.h"
#include "menu/program.h"

namespace print {

menu::Next print_log(menu::Program& program, const logs::LogSpec& log);

}  // namespace print
