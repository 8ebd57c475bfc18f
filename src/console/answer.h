// Taking the answer from a prompt's edit line: the surrounding blanks and the
// double quotes of a quoted answer removed, every other byte kept as typed.
// A line that holds more than one answer is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console {

// The answer of `line`; nullopt when the line is refused (a comma in an
// unquoted answer, or anything but blanks after a closing quote).
std::optional<std::string> take_answer(std::string_view line);

}  // namespace console
