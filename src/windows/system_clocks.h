// The monotonic clock and local wall time of the machine. The console
// reads the clock between steps: there is no timer flag here.
#pragma once

#include "console/ports.h"

namespace platform {

class SystemClocks : public console::Clocks {
 public:
  console::Nanos monotonic() override;
  console::WallTime wall() override;
};

}  // namespace platform
