// The texts of the calendar clock and of numbers, as the system writes them.
#pragma once

#include <string>
#include <string_view>

#include "console/ports.h"

namespace console {

std::string date_text(const WallTime& now);  // MM-DD-YYYY
std::string time_text(const WallTime& now);  // HH:MM:SS, nearest second, 24:00:00 kept
std::string number_text(long value);         // a sign place, then the digits
double leading_number(std::string_view text);

}  // namespace console
