// The Linux clocks' timer behind the cheap look between steps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "posix/system_clocks.h"

namespace {

using namespace std::chrono_literals;

TEST(SystemClockAlarm, RaisesItsFlagOnceTheDeadlineHasCome) {
  platform::SystemClocks clocks;
  const console::Nanos deadline = clocks.monotonic() + 50ms;
  const std::atomic<bool>* flag = clocks.alarm(deadline);
  ASSERT_NE(flag, nullptr);
  EXPECT_FALSE(flag->load());
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (!flag->load() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(flag->load());
  EXPECT_GE(clocks.monotonic(), deadline);
  // A new deadline lowers it again until that one has come.
  const console::Nanos later = clocks.monotonic() + 1h;
  EXPECT_FALSE(clocks.alarm(later)->load());
}

}  // namespace
