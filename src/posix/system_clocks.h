// The monotonic clock and local wall time of the machine, and the timer
// that tells cheaply whether a deadline has come.
#pragma once

#include <atomic>

#include <signal.h>
#include <time.h>

#include "console/ports.h"

namespace platform {

class SystemClocks : public console::Clocks {
 public:
  SystemClocks() = default;
  ~SystemClocks() override;
  SystemClocks(const SystemClocks&) = delete;
  SystemClocks& operator=(const SystemClocks&) = delete;

  console::Nanos monotonic() override;
  console::WallTime wall() override;
  // A one-shot timer on the monotonic clock raises SIGALRM at the deadline,
  // and its handler raises the flag; nothing else happens in the handler,
  // and the program keeps its one thread. nullptr when the timer cannot be
  // had (the clock is then read instead).
  const std::atomic<bool>* alarm(console::Nanos deadline) override;

 private:
  bool have_timer_ = false;
  timer_t timer_{};
  struct sigaction saved_action_ {};
};

}  // namespace platform
