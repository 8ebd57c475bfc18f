// The printer on Windows, named by ZURORA_PRINTER: a device (LPT1 by
// default, \\.\LPT2, PRN), a file (the job's bytes are appended to it), a
// named pipe, or a spooler queue ("spool:NAME", spooler_printer.h). Every
// error leaves here as a console::Failure with one of the system's printer
// codes, never as a system message.
//
// The interpreter that copies a log after the heading opens the printer
// itself: cmd.exe's COPY opens PRN, and a parallel port takes one open at a
// time. So a device is closed before a print command's run and opened again
// by the next byte the program sends. A queue's job stays the program's
// during the run: the bundled interpreter writes into it through a pipe
// whose handle it inherits, named in ZURORA_PRINTER_HANDLE.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/ports.h"
#include "windows/owned_handle.h"

namespace platform {

inline constexpr std::chrono::milliseconds printer_timeout{10'000};
inline constexpr char printer_handle_variable[] = "ZURORA_PRINTER_HANDLE";

class PrinterChannel : public console::PrinterDevice {
 public:
  // Bytes in as few writes as the channel allows, under the same rules as
  // write_byte; for copying whole files.
  virtual void write_bytes(std::string_view bytes) = 0;
  // Before a print command's interpreter run: an inheritable handle the
  // interpreter writes the job through, or nullptr when the interpreter is
  // to open the printer itself (a device, closed here for it).
  virtual HANDLE lend() = 0;
  // After that run: the channel is the program's again.
  virtual void take_back() = 0;
};

// A device, a file or a pipe, written with overlapped I/O: each write waits
// at most the timeout for the device to take its bytes, and wakes for a
// request to end.
class DevicePrinter : public PrinterChannel {
 public:
  explicit DevicePrinter(std::string path, std::chrono::milliseconds timeout = printer_timeout);
  ~DevicePrinter() override;
  DevicePrinter(const DevicePrinter&) = delete;
  DevicePrinter& operator=(const DevicePrinter&) = delete;

  void open() override;
  // Writes through `handle`, a channel the program handed down, instead of
  // opening the device; one that cannot be written is "Device unavailable".
  void use_inherited(HANDLE handle);
  void write_byte(std::uint8_t byte) override;
  void write_bytes(std::string_view bytes) override;
  HANDLE lend() override;
  void take_back() override {}

  const std::string& path() const { return path_; }

 private:
  // One write handed to the device: its OVERLAPPED, the event it signals
  // and its own copy of the bytes, all of which the device may use until
  // the write has ended.
  struct Write {
    OVERLAPPED overlapped{};
    OwnedHandle event;
    std::string bytes;
  };

  void send(const char* data, std::size_t size);
  // Cancels the write in flight and waits for the device to let it go; a
  // write the device never lets go keeps its record for good.
  void cancel_pending() noexcept;
  void close() noexcept;

  std::string path_;
  std::chrono::milliseconds timeout_;
  OwnedHandle handle_;
  std::unique_ptr<Write> write_;  // made by the first write, used by the next
  bool in_flight_ = false;
  bool reopen_ = false;   // closed for an interpreter's run
  bool is_file_ = false;  // a disk file: written at its end
};

// The failure for a write the system refused with `error`.
int write_failure_code(DWORD error);

// The value of ZURORA_PRINTER, or LPT1.
std::string printer_setting_from_environment();
// The printer `setting` names: a queue for "spool:NAME", else the device or
// file at that path. Not opened yet.
std::unique_ptr<PrinterChannel> make_printer(const std::string& setting,
                                             std::chrono::milliseconds timeout = printer_timeout);
std::unique_ptr<PrinterChannel> make_printer();
// The interpreter's printer: the channel ZURORA_PRINTER_HANDLE names when it
// is set, else the printer ZURORA_PRINTER names, opened. Raises Failure.
std::unique_ptr<PrinterChannel> open_interpreter_printer();

}  // namespace platform
