// The process's environment, read as the system keeps it, in UTF-16, and
// given as UTF-8: a value outside the ANSI code page (a printer file named
// "é.prn") comes through whole, as the C library's narrow copy cannot give
// it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of the variable `name` (compared regardless of case, as
// Windows compares names); nullopt when it is not set.
std::optional<std::string> environment_variable(std::string_view name);

}  // namespace platform
