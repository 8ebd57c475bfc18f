#include "posix/system_clocks.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace platform {
namespace {

// One per process, as SIGALRM is.
std::atomic<bool> alarm_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch a lock-free flag");

void raise_alarm_flag(int) { alarm_flag.store(true, std::memory_order_relaxed); }

}  // namespace

SystemClocks::~SystemClocks() {
  if (!have_timer_) return;
  timer_delete(timer_);
  sigaction(SIGALRM, &saved_action_, nullptr);
}

console::Nanos SystemClocks::monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return console::Nanos{static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec};
}

console::WallTime SystemClocks::wall() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  console::WallTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = std::min(local.tm_sec, 59);  // a leap second shows as :59
  t.nanos = ts.tv_nsec;
  return t;
}

const std::atomic<bool>* SystemClocks::alarm(console::Nanos deadline) {
  if (!have_timer_) {
    struct sigaction action {};
    action.sa_handler = raise_alarm_flag;
    sigemptyset(&action.sa_mask);
    // The alarm comes once a second: what it interrupts goes on by itself
    // where the system allows, and every wait looks at EINTR anyway.
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGALRM, &action, &saved_action_) != 0) return nullptr;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
      sigaction(SIGALRM, &saved_action_, nullptr);
      return nullptr;
    }
    have_timer_ = true;
  }
  // Disarmed first, so that an expiry of the old deadline cannot raise the
  // flag for the new one.
  const itimerspec off{};
  timer_settime(timer_, 0, &off, nullptr);
  alarm_flag.store(false, std::memory_order_relaxed);
  itimerspec at{};
  const auto count = std::max<std::int64_t>(deadline.count(), 1);  // zero would disarm
  at.it_value.tv_sec = static_cast<time_t>(count / 1'000'000'000);
  at.it_value.tv_nsec = static_cast<long>(count % 1'000'000'000);
  // A deadline already past expires at once.
  timer_settime(timer_, TIMER_ABSTIME, &at, nullptr);
  return &alarm_flag;
}

}  // namespace platform
