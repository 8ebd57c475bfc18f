// How the program draws on the console, which the bundled interpreter's
// CLS must know to clear the console the same way.
#pragma once

#include <string>

namespace platform {

// Wine's console accepts the virtual terminal mode but draws what comes in
// it wrongly (text lost, rows moved); its cells are right.
bool under_wine();

// ZURORA_CONSOLE=vt or cells chooses the way of drawing; by default the
// virtual terminal mode, where the console has one that draws right.
bool wants_virtual_terminal();

// The one line that refuses a ZURORA_CONSOLE value other than vt or cells
// (unset or empty: the default way); empty when the value is good.
std::string console_choice_fault();

}  // namespace platform
