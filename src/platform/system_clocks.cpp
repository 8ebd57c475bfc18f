/*
 * Reads the machine's clocks and turns a deadline into an atomic flag that can be polled without a
 * clock call. alarm() stores the deadline under mutex_ and wakes one timer thread, started on
 * first use, which raises the flag. The destructor stops and joins it.
 */
#include "platform/system_clocks.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>

namespace platform {

SystemClocks::~SystemClocks() {
  if (!timer_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  timer_.join();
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
  {
    std::lock_guard lock(mutex_);
    // Cleared under the lock that also replaces the deadline, so the thread cannot raise the flag
    // afterwards for the old one.
    rang_.store(false, std::memory_order_relaxed);
    deadline_ = deadline;
  }
  if (timer_.joinable()) {
    changed_.notify_one();
  } else {
    // Signals stay the program thread's: the timer thread blocks them all.
    sigset_t all, previous;
    sigfillset(&all);
    // A new thread inherits its creator's mask, so it is set before the start and restored after.
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    timer_ = std::thread([this] { ring_at_deadlines(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  return &rang_;
}

void SystemClocks::ring_at_deadlines() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!deadline_) {
      changed_.wait(lock);
      continue;
    }
    // A copy, since alarm() may replace deadline_ while the wait has released the lock; every
    // wake-up checks again.
    const console::Nanos deadline = *deadline_;
    if (monotonic() >= deadline) {
      rang_.store(true, std::memory_order_relaxed);
      deadline_.reset();
      continue;
    }
    // The steady clock is the monotonic one.
    changed_.wait_until(lock, std::chrono::steady_clock::time_point(deadline));
  }
}

}  // namespace platform
