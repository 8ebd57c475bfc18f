// The printer channel: the one line printer the program writes headings on.
// It opens on the first byte sent and stays open for the rest of the run,
// also after a failure. Columns count from 0 at the start of a printer line;
// every line end reaches the device as CR LF.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/ports.h"

namespace console {

class Printer {
 public:
  static constexpr int line_width = 80;

  explicit Printer(PrinterDevice& device) : device_(device) {}
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Writes `text` one byte per write, then a line end. A device failure is
  // raised as it comes; the bytes sent before it stay sent.
  void printer_line(std::string_view text);
  // The print command is over (PrinterDevice::end_job); nothing to do when
  // the channel never opened. Raises Failure.
  void end_job();
  // The print command was cut short (PrinterDevice::drop_job).
  void drop_job() noexcept;

  bool is_open() const { return open_; }
  int column() const { return column_; }

 private:
  void send(std::uint8_t byte);
  void put(std::uint8_t byte);
  void line_end();

  PrinterDevice& device_;
  bool open_ = false;
  int column_ = 0;
  bool last_was_cr_ = false;  // the last byte sent was CR (its LF went with it)
};

}  // namespace console
