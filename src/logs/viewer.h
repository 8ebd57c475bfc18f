// The paged log viewer and the erase dialog that follows it.
#pragma once

#include "logs/catalogue.h"
#include "program/program.h"

namespace logs {

inline constexpr int lines_per_page = 22;

// The view command of a catalogue log: arms the file notice, has the
// interpreter clear the screen and pages through the log.
program::Next view_log(program::Program& program, const LogSpec& log);
// Opens the log, shows it 22 lines at a time and hands over to the erase dialog.
program::Next page_log(program::Program& program, const LogSpec& log);
// Asks twice; deletes the log only on exactly "y" at the second question,
// and only while it is the file shown, unchanged and open nowhere else.
program::Next erase_dialog(program::Program& program, const LogSpec& log);

}  // namespace logs
