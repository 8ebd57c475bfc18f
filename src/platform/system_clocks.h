// The monotonic clock and local wall time of the machine.
#pragma once

#include "console/ports.h"

namespace platform {

class SystemClocks : public console::Clocks {
 public:
  console::Nanos monotonic() override;
  console::WallTime wall() override;
};

}  // namespace platform
