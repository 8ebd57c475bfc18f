// The 12-hour clock at row 1, column 1: armed by every menu drawing, drawn
// between the program's steps whenever its one-second tick has come due.
#pragma once

#include <string>

#include "console/console.h"

namespace menu {

// The clock text for a `time_text`: " 9:05:07 AM", "12:00:00 PM".
std::string clock_text(const std::string& time);

void arm_clock(console::Console& console);
void draw_clock(console::Console& console);
// Draws a due tick and puts the colours back as they were.
void deliver_tick(console::Console& console);

}  // namespace menu
