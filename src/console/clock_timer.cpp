#include "console/clock_timer.h"

namespace console {

void ClockTimer::arm(Nanos now) {
  running = true;
  frozen.reset();
  deadline = now + clock_period;
}

void ClockTimer::update(Nanos now) {
  if (!running || frozen || now < deadline) return;
  tick_pending = true;
  // Each period that ran out meanwhile merges into the one pending tick.
  auto missed = (now - deadline) / clock_period;
  deadline += (missed + 1) * clock_period;
}

void ClockTimer::freeze(Nanos now) {
  if (!running || frozen) return;
  update(now);
  frozen = deadline - now;
}

void ClockTimer::thaw(Nanos now) {
  if (!frozen) return;
  deadline = now + *frozen;
  frozen.reset();
}

}  // namespace console
