// The printer on Linux, named by ZURORA_PRINTER: a character device (by
// default /dev/lp0), written without blocking, a file that exists, each
// print added to its end, or a print spooler's queue ("cups:NAME",
// spooler_printer.h). Every error leaves here as a console::Failure with
// one of the system's printer codes, never as an errno text.
//
// The kernel's lp and usblp drivers allow one open at a time, so the
// interpreter that copies a log after the heading cannot open the device
// itself while the program holds it: the program hands it the open channel
// instead, as a descriptor named in ZURORA_PRINTER_FD. A queue's channel
// is a pipe into the job the heading began, handed the same way, and so is
// a file's, which is locked from a job's first byte to its end, so that
// two programs printing to it never mix their jobs.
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

// A printer channel that another program can write through while it runs.
class PrinterChannel : public console::PrinterDevice {
 public:
  // Bytes in as few writes as the channel allows, under the same rules as
  // write_byte; for copying whole files.
  virtual void write_bytes(std::string_view bytes) = 0;
  // The open channel for another program to write through while it runs,
  // set to block as any program expects of a descriptor it inherits; -1
  // when there is nothing open to hand. take_back() makes it non-blocking
  // again.
  virtual int lend() = 0;
  virtual void take_back() = 0;
};

class LinuxPrinter : public PrinterChannel {
 public:
  // `timeout`: how long one write may wait for the device to take a byte
  // before the printer counts as not ready.
  explicit LinuxPrinter(std::string path, std::chrono::milliseconds timeout = printer_timeout);
  ~LinuxPrinter() override;
  LinuxPrinter(const LinuxPrinter&) = delete;
  LinuxPrinter& operator=(const LinuxPrinter&) = delete;

  void open() override;
  // Writes through `fd`, a channel the program handed down, instead of
  // opening the device: a character device, a file (or a pipe) open for
  // writing. Anything else: "Device unavailable".
  void use_inherited(int fd);
  void write_byte(std::uint8_t byte) override;
  void write_bytes(std::string_view bytes) override;
  void end_job() override;

  const std::string& path() const { return path_; }

  int lend() override;
  void take_back() override;

 private:
  void send(const char* data, std::size_t size);
  [[noreturn]] void fail_after_error(int error) const;
  // Waits, as for a printer that is busy, until no other program's job
  // holds the file.
  void lock_job();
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
  bool locks_jobs_ = false;  // a file opened here
  bool job_locked_ = false;
};

// The value of ZURORA_PRINTER, or /dev/lp0.
std::string printer_path_from_environment();
// The printer `setting` names: a spooler's queue for "cups:NAME", else the
// device at that path. Not opened yet.
std::unique_ptr<PrinterChannel> make_printer(const std::string& setting,
                                             std::chrono::milliseconds timeout = printer_timeout);
std::unique_ptr<PrinterChannel> make_printer();
// The interpreter's printer: the channel ZURORA_PRINTER_FD names when it is
// set, else the printer ZURORA_PRINTER names, opened. Raises Failure.
std::unique_ptr<PrinterChannel> open_interpreter_printer();

}  // namespace platform
