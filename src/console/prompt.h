// The line prompt: shows a prompt at the cursor, reads one line with the line
// editor and returns the answer. Clock ticks wait until it returns.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace console {

// Writes `prompt` unchanged at the cursor and reads lines until one gives an
// answer (a refused line is answered with "Redo from start" and asked again).
// Unless `stay_on_line`, a line end follows the typed line. Throws Break on
// Ctrl-C or Ctrl-Break, and Failure(code::input_past_end) when redirected
// input ends.
std::string prompt_line(Console& console, std::string_view prompt, bool stay_on_line = false);

}  // namespace console
