// The printer on Windows: LPT1, the device or file ZURORA_PRINTER names, or
// a spooler queue (spool:NAME). (Being written.)
#pragma once

#include <memory>

#include "console/ports.h"

namespace platform {

std::unique_ptr<console::PrinterDevice> make_printer();

}  // namespace platform
