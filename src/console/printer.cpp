// The printer channel's byte rules. The column and the CR flag change only
// after the device took the byte, so a failure leaves them describing what
// actually reached the printer.
#include "console/printer.h"

namespace console {

namespace {
constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;
constexpr std::uint8_t backspace = 0x08;
}  // namespace

void Printer::printer_line(std::string_view text) {
  if (!open_) {
    // A failed open leaves the channel closed, so the next line tries again.
    device_.open();
    open_ = true;
  }
  for (char c : text) send(static_cast<std::uint8_t>(c));
  line_end();
}

void Printer::end_job() {
  if (open_) device_.end_job();
}

void Printer::drop_job() noexcept {
  if (open_) device_.drop_job();
}

void Printer::send(std::uint8_t byte) {
  put(byte);
  if (byte >= 0x20) {
    ++column_;
    // The line is full: go on on the next printer line.
    if (column_ == line_width) line_end();
  } else if (byte == backspace) {
    if (column_ > 0) --column_;
  }
}

// One byte to the device; a CR takes its LF with it, since the printer
// does not feed the paper by itself.
void Printer::put(std::uint8_t byte) {
  device_.write_byte(byte);
  last_was_cr_ = byte == cr;
  if (byte == cr) {
    column_ = 0;
    device_.write_byte(lf);
  }
}

void Printer::line_end() {
  put(cr);
  // The LF that went out with the CR already ends this line.
  if (!last_was_cr_) put(lf);
}

}  // namespace console
