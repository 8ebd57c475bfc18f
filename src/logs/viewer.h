// The paged log viewer and the erase dialog that follows it.
#pragma once

#include "logs/catalogue.h"
#include "menu/program.h"

namespace logs {

inline constexpr int lines_per_page = 22;

// The view command of a catalogue log: arms the file notice, has the
// interpreter clear the screen and pages through the log.
menu::Next view_log(menu::Program& program, const LogSpec& log);
// Opens the log, shows it 22 lines at a time and hands over to the erase dialog.
menu::Next page_log(menu::Program& program, const LogSpec& log);
// Asks twice; deletes the log only on exactly "y" at the second question,
// and only while it is the file shown, unchanged and open nowhere else.
menu::Next erase_dialog(menu::Program& program, const LogSpec& log);

}  // namespace logs
