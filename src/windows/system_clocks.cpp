/*
 * Answers each call with a fresh reading and keeps no state; monotonic() comes from the steady
 * clock, so setting the system time cannot move it.
 */
#include "windows/system_clocks.h"

#include <windows.h>

#include <chrono>

namespace platform {

console::Nanos SystemClocks::monotonic() {
  return std::chrono::duration_cast<console::Nanos>(std::chrono::steady_clock::now().time_since_epoch());
}

console::WallTime SystemClocks::wall() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  console::WallTime w;
  w.year = t.wYear;
  w.month = t.wMonth;
  w.day = t.wDay;
  w.hour = t.wHour;
  w.minute = t.wMinute;
  w.second = t.wSecond;
  // 250 ms becomes 250,000,000; the cast makes the product 64-bit.
  w.nanos = static_cast<std::int64_t>(t.wMilliseconds) * 1'000'000;
  return w;
}

}  // namespace platform
