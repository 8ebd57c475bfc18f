// The one-second timer behind the clock: a countdown on the monotonic clock
// that only marks a tick as due. Ticks that come due before the pending one
// is delivered merge into it.
#pragma once

#include <optional>

#include "console/ports.h"

namespace console {

// 18 ticks of the PC's 18.2065 Hz timer: about 0.989 s.
inline constexpr Nanos pc_tick{54'925'494};
inline constexpr Nanos clock_period = 18 * pc_tick;

struct ClockTimer {
  bool running = false;
  bool tick_pending = false;
  Nanos deadline{};            // when the countdown reaches zero, while running
  std::optional<Nanos> frozen;  // the countdown left, while the interpreter runs

  // The countdown starts afresh from the full period; a pending tick stays.
  void arm(Nanos now);
  // Marks a tick as due when the countdown has run out, and restarts it.
  void update(Nanos now);
  void freeze(Nanos now);
  void thaw(Nanos now);
  // When the next tick comes due; nullopt when none can (not running, frozen).
  std::optional<Nanos> next_due() const {
    if (!running || frozen) return std::nullopt;
    return deadline;
  }
};

}  // namespace console
