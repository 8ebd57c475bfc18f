// A Windows spooler queue as the printer: ZURORA_PRINTER=spool:NAME, or
// spool: for the default printer. Each print command is one job of the RAW
// data type: the heading's bytes and the interpreter's copy go into it in
// order, and end_job() passes it on. A job that fails is deleted, never
// left queued.
//
// Every call into the spooler runs on a thread of the job's own and is
// waited for at most the printer timeout, waking for a request to end: a
// spooler that does not answer costs the same bound as a device that takes
// no bytes, and nothing it does can hang the menu. While the interpreter
// runs, that thread feeds the job from a pipe whose write end the
// interpreter inherits (ZURORA_PRINTER_HANDLE): the bundled interpreter
// writes its copy there. cmd.exe cannot: its COPY to PRN goes to LPT1.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "windows/printer.h"

namespace platform {

inline constexpr std::string_view spooler_prefix = "spool:";

// The queue a ZURORA_PRINTER value names ("" for the default printer),
// nullopt when the value names a device or a file.
std::optional<std::string> queue_in_setting(std::string_view setting);

class SpoolWorker;
struct SpoolJob;

class SpoolerPrinter : public PrinterChannel {
 public:
  explicit SpoolerPrinter(std::string queue, std::chrono::milliseconds timeout = printer_timeout);
  // A job still open is deleted.
  ~SpoolerPrinter() override;
  SpoolerPrinter(const SpoolerPrinter&) = delete;
  SpoolerPrinter& operator=(const SpoolerPrinter&) = delete;

  // Finds the queue: the default printer when none is named; none there is
  // "Device unavailable". Nothing is sent yet.
  void open() override;
  // The first byte of a job starts it: a queue that cannot be opened is
  // "Device unavailable"; one paused or offline "Device timeout", out of
  // paper "Out of paper", in error "Device fault".
  void write_byte(std::uint8_t byte) override;
  void write_bytes(std::string_view bytes) override;
  // Passes the job on; a job that failed on the way is deleted and its
  // failure raised now.
  void end_job() override;
  // The job is cut short: it is deleted, never passed on.
  void drop_job() noexcept override;
  // The pipe's write end, inheritable, while a job is open.
  HANDLE lend() override;
  // The pipe's end: whatever the interpreter wrote reaches the job first.
  void take_back() override;

  const std::string& queue() const { return queue_; }

 private:
  void send(std::string_view bytes);
  void start_job();
  SpoolWorker& worker();
  // Runs `task` on the job's thread, waiting at most the timeout; a task
  // that does not end in time fails the job with "Device timeout".
  void on_worker(std::function<void()> task);
  [[noreturn]] void fail_job(int failure_code);
  // Deletes the job, if there is one, without waiting.
  void abandon() noexcept;

  std::string queue_;
  std::chrono::milliseconds timeout_;
  bool open_ = false;
  std::shared_ptr<SpoolJob> job_;
  std::unique_ptr<SpoolWorker> worker_;
  OwnedHandle lent_;  // the pipe's write end during a run
  std::uint64_t feeding_ = 0;  // the feed's ticket on the worker, 0 for none
  int deferred_failure_ = 0;   // what went wrong while the interpreter fed the job
};

}  // namespace platform
