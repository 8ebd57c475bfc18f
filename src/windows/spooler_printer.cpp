#include "windows/spooler_printer.h"

#include <windows.h>
#include <winspool.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "console/failure.h"
#include "console/termination.h"
#include "windows/console_control.h"
#include "windows/wide_text.h"

namespace platform {

namespace {

using console::Failure;
namespace code = console::code;
using Clock = std::chrono::steady_clock;

// How long a failed job's deletion may take before the program goes on
// without waiting for it.
constexpr auto delete_grace = std::chrono::milliseconds(500);
constexpr DWORD pipe_size = 0x10000;

// What the queue says about its printer, as the printer failures; 0 when
// it says nothing against printing.
int printer_state_failure(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return 0;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return 0;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  if (info->Status & PRINTER_STATUS_PAPER_OUT) return code::out_of_paper;
  if ((info->Status & (PRINTER_STATUS_PAUSED | PRINTER_STATUS_OFFLINE)) ||
      (info->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE))
    return code::device_timeout;
  if (info->Status & (PRINTER_STATUS_ERROR | PRINTER_STATUS_PAPER_JAM)) return code::device_fault;
  return 0;
}

}  // namespace

// One job's spooler calls, made in order on a thread of their own. The
// program waits for each; one that never ends keeps its thread, which is
// let go and ends once the spooler lets it (after the calls queued behind
// it, the job's deletion among them).
class SpoolWorker {
 public:
  enum class Wait { done, late, ending };

  SpoolWorker() : state_(std::make_shared<State>()) {
    state_->ran.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::thread([state = state_] { run(*state); }).detach();
  }
  ~SpoolWorker() {
    {
      const std::lock_guard lock(state_->mutex);
      state_->stop = true;
    }
    state_->wake.notify_one();
  }
  SpoolWorker(const SpoolWorker&) = delete;
  SpoolWorker& operator=(const SpoolWorker&) = delete;

  std::uint64_t post(std::function<void()> task) {
    const std::lock_guard lock(state_->mutex);
    state_->tasks.push_back(std::move(task));
    state_->wake.notify_one();
    return ++state_->posted;
  }
  // Waits until the task of `ticket` has run: at most `limit`, and only
  // until a request to end is made.
  Wait wait(std::uint64_t ticket, std::chrono::milliseconds limit) const {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      if (state_->done >= ticket) return Wait::done;
      if (console::termination_requested()) return Wait::ending;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Wait::late;
      const HANDLE waits[2] = {state_->ran.get(), control::wake_event()};
      WaitForMultipleObjects(waits[1] != nullptr ? 2 : 1, waits, FALSE, static_cast<DWORD>(left));
    }
  }
 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    std::uint64_t posted = 0;
    std::atomic<std::uint64_t> done{0};
    bool stop = false;
    OwnedHandle ran;
  };

  static void run(State& state) {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(state.mutex);
        state.wake.wait(lock, [&] { return state.stop || !state.tasks.empty(); });
        if (state.tasks.empty()) return;
        task = std::move(state.tasks.front());
        state.tasks.pop_front();
      }
      task();
      ++state.done;
      SetEvent(state.ran.get());
    }
  }

  std::shared_ptr<State> state_;
};

// What the job's thread knows of the job. Only that thread touches it
// while a task runs; the program looks once the task has run.
struct SpoolJob {
  HANDLE printer = nullptr;
  bool begun = false;  // StartDocPrinterW took it: it must end or be deleted
  int failure = 0;
};

std::optional<std::string> queue_in_setting(std::string_view setting) {
  if (!setting.starts_with(spooler_prefix)) return std::nullopt;
  return std::string(setting.substr(spooler_prefix.size()));
}

SpoolerPrinter::SpoolerPrinter(std::string queue, std::chrono::milliseconds timeout)
    : queue_(std::move(queue)), timeout_(timeout) {}

SpoolerPrinter::~SpoolerPrinter() {
  lent_.reset();
  abandon();
}

SpoolWorker& SpoolerPrinter::worker() {
  if (!worker_) worker_ = std::make_unique<SpoolWorker>();
  return *worker_;
}

void SpoolerPrinter::on_worker(std::function<void()> task) {
  switch (worker().wait(worker().post(std::move(task)), timeout_)) {
    case SpoolWorker::Wait::done: return;
    case SpoolWorker::Wait::ending: console::check_requests(); [[fallthrough]];
    case SpoolWorker::Wait::late: fail_job(code::device_timeout);
  }
}

void SpoolerPrinter::open() {
  if (!queue_.empty()) {
    open_ = true;
    return;
  }
  auto name = std::make_shared<std::wstring>();
  on_worker([name] {
    DWORD size = 0;
    GetDefaultPrinterW(nullptr, &size);
    if (size == 0) return;
    std::wstring buffer(size, L'\0');
    if (GetDefaultPrinterW(buffer.data(), &size)) *name = buffer.c_str();
  });
  if (name->empty()) throw Failure(code::device_unavailable);
  queue_ = to_utf8(*name);
  open_ = true;
}

void SpoolerPrinter::write_byte(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  send(std::string_view(&c, 1));
}

void SpoolerPrinter::write_bytes(std::string_view bytes) {
  if (!bytes.empty()) send(bytes);
}

void SpoolerPrinter::start_job() {
  job_ = std::make_shared<SpoolJob>();
  on_worker([job = job_, name = to_wide(queue_)]() mutable {
    if (!OpenPrinterW(name.data(), &job->printer, nullptr)) {
      job->printer = nullptr;
      job->failure = code::device_unavailable;
      return;
    }
    if ((job->failure = printer_state_failure(job->printer)) != 0) return;
    wchar_t document[] = L"zurora";
    wchar_t raw[] = L"RAW";
    DOC_INFO_1W doc{document, nullptr, raw};
    if (StartDocPrinterW(job->printer, 1, reinterpret_cast<BYTE*>(&doc)) == 0) {
      job->failure = code::device_unavailable;
      return;
    }
    job->begun = true;
    StartPagePrinter(job->printer);
  });
  if (job_->failure != 0) fail_job(job_->failure);
}

void SpoolerPrinter::send(std::string_view bytes) {
  if (!open_) throw Failure(code::device_unavailable);
  if (!job_) start_job();
  on_worker([job = job_, bytes = std::string(bytes)] {
    std::size_t at = 0;
    while (at < bytes.size() && job->failure == 0) {
      DWORD written = 0;
      if (!WritePrinter(job->printer, const_cast<char*>(bytes.data() + at), static_cast<DWORD>(bytes.size() - at),
                        &written)) {
        job->failure = write_failure_code(GetLastError());
      } else if (written == 0) {
        job->failure = code::device_timeout;
      }
      at += written;
    }
  });
  if (job_->failure != 0) fail_job(job_->failure);
}

HANDLE SpoolerPrinter::lend() {
  if (!job_ || feeding_ != 0) return nullptr;
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, nullptr, pipe_size)) return nullptr;
  lent_.reset(write);
  SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  // Whatever arrives, until no writer is left, goes into the job; after a
  // failure it is still read, so that the writer never waits on a full pipe.
  auto source = std::make_shared<OwnedHandle>(read);
  feeding_ = worker().post([job = job_, source] {
    char buffer[4096];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(source->get(), buffer, sizeof buffer, &got, nullptr) || got == 0) break;
      DWORD at = 0;
      while (at < got && job->failure == 0) {
        DWORD written = 0;
        if (!WritePrinter(job->printer, buffer + at, got - at, &written))
          job->failure = write_failure_code(GetLastError());
        else if (written == 0)
          job->failure = code::device_timeout;
        at += written;
      }
    }
    source->reset();
  });
  return lent_.get();
}

void SpoolerPrinter::take_back() {
  if (feeding_ == 0) return;
  // The interpreter and all it started have ended: with the program's end
  // closed too, the pipe has no writer left.
  lent_.reset();
  const SpoolWorker::Wait fed = worker().wait(feeding_, timeout_);
  feeding_ = 0;
  if (fed != SpoolWorker::Wait::done) deferred_failure_ = code::device_timeout;
}

void SpoolerPrinter::end_job() {
  if (!job_) return;
  if (deferred_failure_ != 0) fail_job(std::exchange(deferred_failure_, 0));
  on_worker([job = job_] {
    if (job->failure != 0) return;
    EndPagePrinter(job->printer);
    if (!EndDocPrinter(job->printer)) {
      job->failure = code::device_fault;
      return;
    }
    job->begun = false;
    ClosePrinter(job->printer);
    job->printer = nullptr;
  });
  if (job_->failure != 0) fail_job(job_->failure);
  job_.reset();
}

void SpoolerPrinter::drop_job() noexcept { abandon(); }

void SpoolerPrinter::fail_job(int failure_code) {
  abandon();
  throw Failure(failure_code);
}

void SpoolerPrinter::abandon() noexcept {
  if (job_) {
    const std::uint64_t ticket = worker().post([job = job_] {
      if (job->begun) AbortPrinter(job->printer);
      if (job->printer != nullptr) ClosePrinter(job->printer);
      job->begun = false;
      job->printer = nullptr;
    });
    // A thread the spooler holds deletes the job once it is let go.
    worker_->wait(ticket, delete_grace);
    job_.reset();
  }
  feeding_ = 0;
  deferred_failure_ = 0;
  // A new job gets a thread of its own, never one the spooler may hold.
  worker_.reset();
}

}  // namespace platform
