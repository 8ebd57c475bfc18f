#include "windows/printer.h"

#include "console/failure.h"

namespace platform {
namespace {

class NoPrinter : public console::PrinterDevice {
 public:
  void open() override { throw console::Failure(console::code::device_unavailable); }
  void write_byte(std::uint8_t) override { throw console::Failure(console::code::device_unavailable); }
};

}  // namespace

std::unique_ptr<console::PrinterDevice> make_printer() { return std::make_unique<NoPrinter>(); }

}  // namespace platform
