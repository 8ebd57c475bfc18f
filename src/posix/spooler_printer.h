// A print spooler's queue as the printer: ZURORA_PRINTER=cups:NAME, or
// cups: for the spooler's default destination. Each print command is one
// raw job: the heading's bytes and the interpreter's copy go into it in
// order, and end_job() passes it on.
//
// The program never talks to the spooler itself. A job's first byte starts
// zurora-spool, a program of its own installed with zurora, that streams
// what arrives through a pipe to the spooler as one job, which the spooler
// makes only once the whole of it has arrived: a job cut short, by the
// program, the spooler's end or a restart of the spooler, is never queued.
// The program writes that pipe exactly as it writes a device (a byte per
// write, waiting with poll(2) for at most the printer timeout) and hands
// it to the interpreter as the open channel. So
// a spooler that does not answer, or stops taking bytes, costs the same
// bound as a device that takes none, a request to end is acted on at once,
// and nothing the spooler's library does can hang the menu.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "posix/printer_device.h"

namespace platform {

inline constexpr std::string_view spooler_prefix = "cups:";

// The queue a ZURORA_PRINTER value names ("" for the default destination),
// nullopt when the value is a device path.
std::optional<std::string> queue_in_setting(std::string_view setting);
// Whether `name` can name a queue: printable, with no blank, "/", "\\",
// "?", "'", '"' or "#", at most 127 bytes. Empty is the default destination.
bool is_queue_name(std::string_view name);

// zurora-spool as bundled_program_path finds it, unless replaced here (the
// tests, which run from elsewhere).
void use_spool_program(std::string path);

class SpoolerPrinter : public PrinterChannel {
 public:
  // `timeout`: how long the spooler may take to accept a job, to take the
  // next bytes, or to confirm the end of a job.
  explicit SpoolerPrinter(std::string queue, std::chrono::milliseconds timeout = printer_timeout);
  // A job still open is dropped.
  ~SpoolerPrinter() override;
  SpoolerPrinter(const SpoolerPrinter&) = delete;
  SpoolerPrinter& operator=(const SpoolerPrinter&) = delete;

  // Checks the name only: "Device unavailable" when it cannot be a queue.
  void open() override;
  // The first byte of a job starts it: the queue missing, or the spooler
  // not running, is "Device unavailable"; the queue stopped or refusing
  // jobs, or no answer in time, "Device timeout".
  void write_byte(std::uint8_t byte) override;
  void write_bytes(std::string_view bytes) override;
  // Passes the job on and waits for the spooler to take it; "Device fault"
  // when it did not, "Device timeout" when it did not say in time or the
  // queue was stopped meanwhile (a job it would hold, cancelled).
  void end_job() override;
  // The job is cut short: it never reaches the queue.
  void drop_job() noexcept override;
  // The job's pipe while a job is open.
  int lend() override;
  void take_back() override;

  const std::string& queue() const { return queue_; }

 private:
  void send(std::string_view bytes);
  void start_job();
  // The job's process on these two pipe ends; -1 when it cannot start.
  pid_t spawn_job(int data_fd, int words_fd);
  // The spooler side's next word: 0 (done) or a failure code; nullopt when
  // none came within `wait`.
  std::optional<int> next_word(std::chrono::milliseconds wait);
  [[noreturn]] void fail_job(int failure_code);
  // Tells the spooler side to drop the job and end, without waiting.
  void abandon() noexcept;
  void forget_job() noexcept;
  // Reaps the job processes that have ended; `grace`: waits that long for
  // the others, then ends them (one told to stop may still be waiting in the
  // spooler's library for an answer that never comes).
  void reap(std::chrono::milliseconds grace) noexcept;

  std::string queue_;
  std::chrono::milliseconds timeout_;
  bool open_ = false;
  pid_t child_ = -1;
  int words_ = -1;                      // the spooler side's words about the job
  std::unique_ptr<LinuxPrinter> data_;  // the pipe into the job
  std::vector<pid_t> ending_;           // job processes told to end, or ending by themselves
};

}  // namespace platform
