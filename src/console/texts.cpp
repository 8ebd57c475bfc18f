/*
 * Turns clock values and integers into text, and reads a decimal number from the front of a text.
 */
#include "console/texts.h"

#include <cstdio>

namespace console {

std::string date_text(const WallTime& now) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", now.month % 100, now.day % 100,
                now.year % 10000);
  return buffer;
}

std::string time_text(const WallTime& now) {
  // Rounding works on the total so that the carry runs through: 09:59:59 with 600,000,000 ns
  // becomes 36000 seconds, shown as 10:00:00.
  long seconds = now.hour * 3600L + now.minute * 60L + now.second;
  if (now.nanos >= 500'000'000) ++seconds;  // to the nearest second; never into the next day
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02ld:%02ld:%02ld", (seconds / 3600) % 100,
                seconds / 60 % 60, seconds % 60);
  return buffer;
}

std::string number_text(long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  return (value < 0 ? "-" : " ") + digits;
}

// Skips leading blanks, takes an optional sign and stops at the first character that does not fit,
// so "09:05:07" gives 9; a text with no number at its front gives zero.
double leading_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  double sign = 1;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') sign = -1;
    ++i;
  }
  double value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
      value += (text[i] - '0') * scale;
  }
  return sign * value;
}

}  // namespace console
