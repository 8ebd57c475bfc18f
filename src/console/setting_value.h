// How a refusal of a setting shows the value it refuses. Settings come
// from the environment, and a value may hold anything, escape sequences
// included: none of it may reach the terminal as a control.
#pragma once

#include <string>
#include <string_view>

namespace console {

// The value in double quotes, a control byte or a byte that is not part
// of a UTF-8 character written as \xHH, and a backslash as \\.
std::string quoted_value(std::string_view value);

}  // namespace console
