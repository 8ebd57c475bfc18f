// The printer device on Linux: a character device named by ZURORA_PRINTER
// (default /dev/lp0), written without blocking. Every error leaves here as
// a console::Failure with one of the system's printer codes, never as an
// errno text.
//
// The kernel's lp and usblp drivers allow one open at a time, so the
// interpreter that copies a log after the heading cannot open the device
// itself while the program holds it: the program hands it the open channel
// instead, as a descriptor named in ZURORA_PRINTER_FD.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <termios.h>

#include "console/ports.h"

namespace platform {

inline constexpr std::chrono::milliseconds printer_timeout{10'000};
inline constexpr char printer_fd_variable[] = "ZURORA_PRINTER_FD";

class LinuxPrinter : public console::PrinterDevice {
 public:
  // `timeout`: how long one write may wait for the device to take a byte
  // before the printer counts as not ready.
  explicit LinuxPrinter(std::string path, std::chrono::milliseconds timeout = printer_timeout);
  ~LinuxPrinter() override;
  LinuxPrinter(const LinuxPrinter&) = delete;
  LinuxPrinter& operator=(const LinuxPrinter&) = delete;

  void open() override;
  // Writes through `fd`, a channel the program handed down, instead of
  // opening the device: a character device (or a pipe) open for writing.
  // Anything else: "Device unavailable".
  void use_inherited(int fd);
  void write_byte(std::uint8_t byte) override;
  // Bytes in as few writes as the device allows, under the same rules as
  // write_byte; for copying whole files.
  void write_bytes(std::string_view bytes);

  const std::string& path() const { return path_; }

  // The open channel for another program to write through while it runs,
  // set to block as any program expects of a descriptor it inherits; -1
  // when the channel is not open. take_back() makes it non-blocking again.
  int lend();
  void take_back();

 private:
  void send(const char* data, std::size_t size);
  [[noreturn]] void fail_after_error(int error) const;
  // The failure code that the device's status line reports, 0 when it
  // reports none or cannot say.
  int status_failure() const;
  void close();

  std::string path_;
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
  bool has_status_ = false;  // the driver answers LPGETSTATUS
  bool restore_tty_ = false;
  termios saved_tty_{};  // a serial printer's settings before raw mode
};

// The path in ZURORA_PRINTER, or /dev/lp0.
std::string printer_path_from_environment();
std::unique_ptr<LinuxPrinter> make_printer();
// The interpreter's printer: the channel ZURORA_PRINTER_FD names when it is
// set, else the device ZURORA_PRINTER names, opened. Raises Failure.
std::unique_ptr<LinuxPrinter> open_interpreter_printer();

}  // namespace platform
