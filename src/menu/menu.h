// The main menu: a framed list of the ten commands with their keys, the
// date at the top right and the clock at the top left.
#pragma once

#include "console/console.h"

namespace menu {

// Paints the menu on a cleared screen, arms the clock and draws it. Leaves
// 1 on 0 current and the cursor at row 23, column 1.
void draw_menu(console::Console& console);

}  // namespace menu
