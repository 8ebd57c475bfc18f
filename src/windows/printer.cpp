// The Windows printer device. Writes are overlapped: a printer that is off
// can hold a write for as long as its driver likes, so each one waits at
// most the timeout, and wakes for a request to end (a close of the
// console), and a write still in flight is cancelled, and its end waited
// for, before anything else happens on the channel. The device reads a
// write's bytes and fills in its OVERLAPPED until the write has ended, so
// both belong to the write's own record, never to the caller.
#include "windows/printer.h"

#include <charconv>
#include <optional>
#include <utility>

#include "console/failure.h"
#include "console/termination.h"
#include "windows/api_path.h"
#include "windows/console_control.h"
#include "windows/environment.h"
#include "windows/spooler_printer.h"

namespace platform {

namespace {

using console::Failure;
namespace code = console::code;
using Clock = std::chrono::steady_clock;

// How long a cancelled write may take to end.
constexpr DWORD cancel_wait_ms = 2000;
constexpr std::size_t largest_write = 0x10000;

// The failure of an open that the system refused: the printer's own state
// where the error tells it, else no printer there.
int open_failure_code(DWORD error) {
  switch (error) {
    case ERROR_OUT_OF_PAPER:
      return code::out_of_paper;
    case ERROR_NOT_READY:
      return code::device_timeout;
    default:
      return code::device_unavailable;
  }
}

}  // namespace

int write_failure_code(DWORD error) {
  switch (error) {
    case ERROR_OUT_OF_PAPER:
    // A file on a full disk, as a printer with no paper left.
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return code::out_of_paper;
    case ERROR_NOT_READY:
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
    case ERROR_COUNTER_TIMEOUT:
      return code::device_timeout;
    // A pipe whose reader has gone: the job it fed has failed.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
    case ERROR_PRINT_CANCELLED:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return code::device_fault;
    // Refused outright, with no trouble on the printer itself.
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
    case ERROR_FILE_NOT_FOUND:
      return code::device_unavailable;
    default:
      return code::device_io_error;
  }
}

DevicePrinter::DevicePrinter(std::string path, std::chrono::milliseconds timeout)
    : path_(std::move(path)), timeout_(timeout) {}

DevicePrinter::~DevicePrinter() { close(); }

void DevicePrinter::close() noexcept {
  cancel_pending();
  handle_.reset();
}

void DevicePrinter::open() {
  close();
  reopen_ = false;
  // Never created: a name that is not there is no printer.
  OwnedHandle handle(CreateFileW(api_path(path_).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr));
  if (!handle) throw Failure(open_failure_code(GetLastError()));
  const DWORD type = GetFileType(handle.get());
  if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE && type != FILE_TYPE_DISK)
    throw Failure(code::device_unavailable);
  is_file_ = type == FILE_TYPE_DISK;
  handle_ = std::move(handle);
}

void DevicePrinter::use_inherited(HANDLE handle) {
  close();
  reopen_ = false;
  // Only a pipe or a device is ever handed; anything else is no printer.
  const DWORD type =
      handle == nullptr || handle == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(handle);
  if (type != FILE_TYPE_PIPE && type != FILE_TYPE_CHAR) throw Failure(code::device_unavailable);
  is_file_ = false;
  handle_.reset(handle);
}

HANDLE DevicePrinter::lend() {
  // The interpreter opens the device itself; the next byte of the
  // program's opens it again.
  if (handle_) {
    close();
    reopen_ = true;
  }
  return nullptr;
}

void DevicePrinter::write_byte(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  send(&c, 1);
}

void DevicePrinter::write_bytes(std::string_view bytes) { send(bytes.data(), bytes.size()); }

void DevicePrinter::send(const char* data, std::size_t size) {
  if (!handle_ && reopen_) open();
  if (!handle_) throw Failure(code::device_unavailable);
  if (!write_) {
    auto made = std::make_unique<Write>();
    made->event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!made->event) throw Failure(code::device_unavailable);
    write_ = std::move(made);
  }
  while (size > 0) {
    Write& write = *write_;
    write.bytes.assign(data, size < largest_write ? size : largest_write);
    write.overlapped = OVERLAPPED{};
    write.overlapped.hEvent = write.event.get();
    // A file is written at its end, whatever else wrote to it meanwhile.
    if (is_file_) write.overlapped.Offset = write.overlapped.OffsetHigh = 0xFFFFFFFF;
    ResetEvent(write.event.get());
    if (!WriteFile(handle_.get(), write.bytes.data(), static_cast<DWORD>(write.bytes.size()),
                   nullptr, &write.overlapped)) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) throw Failure(write_failure_code(error));
      in_flight_ = true;
      const auto deadline = Clock::now() + timeout_;
      for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const HANDLE waits[2] = {write.event.get(), control::wake_event()};
        const DWORD result = WaitForMultipleObjects(waits[1] != nullptr ? 2 : 1, waits, FALSE,
                                                    left > 0 ? static_cast<DWORD>(left) : 0);
        if (result == WAIT_OBJECT_0) break;
        if (result == WAIT_OBJECT_0 + 1) {
          // A request to end cannot wait for the printer.
          if (console::termination_requested()) cancel_pending();
          console::check_requests();
          continue;
        }
        cancel_pending();
        throw Failure(result == WAIT_TIMEOUT ? code::device_timeout : code::device_io_error);
      }
      in_flight_ = false;
    }
    DWORD written = 0;
    if (!GetOverlappedResult(handle_.get(), &write.overlapped, &written, FALSE))
      throw Failure(write_failure_code(GetLastError()));
    // A device that took nothing and said nothing is not taking bytes.
    if (written == 0) throw Failure(code::device_timeout);
    data += written;
    size -= written;
  }
}

void DevicePrinter::cancel_pending() noexcept {
  if (!in_flight_) return;
  in_flight_ = false;
  Write& write = *write_;
  CancelIoEx(handle_.get(), &write.overlapped);
  // The write ends, cancelled or done, when its event is signalled; only
  // then are its OVERLAPPED and its bytes free for the next write.
  if (WaitForSingleObject(write.event.get(), cancel_wait_ms) == WAIT_OBJECT_0) {
    DWORD written = 0;
    GetOverlappedResult(handle_.get(), &write.overlapped, &written, FALSE);
    return;
  }
  // The driver does not let the write go: its record is left to it for
  // good, never used again nor freed, and the handle goes with it.
  static_cast<void>(write_.release());
  handle_.reset();
}

std::string printer_setting_from_environment() {
  const std::optional<std::string> setting = environment_variable("ZURORA_PRINTER");
  return setting && !setting->empty() ? *setting : "LPT1";
}

std::unique_ptr<PrinterChannel> make_printer(const std::string& setting,
                                             std::chrono::milliseconds timeout) {
  if (auto queue = queue_in_setting(setting))
    return std::make_unique<SpoolerPrinter>(*queue, timeout);
  return std::make_unique<DevicePrinter>(setting, timeout);
}

std::unique_ptr<PrinterChannel> make_printer() {
  return make_printer(printer_setting_from_environment());
}

std::unique_ptr<PrinterChannel> open_interpreter_printer() {
  const std::optional<std::string> handed = environment_variable(printer_handle_variable);
  if (!handed) {
    auto printer = make_printer();
    printer->open();
    return printer;
  }
  std::uintptr_t value = 0;
  const char* end = handed->data() + handed->size();
  const auto [last, error] = std::from_chars(handed->data(), end, value);
  // Never another printer than the one the heading went to.
  if (error != std::errc{} || last != end || handed->empty() || value == 0)
    throw Failure(code::device_unavailable);
  auto printer = std::make_unique<DevicePrinter>(printer_setting_from_environment());
  printer->use_inherited(reinterpret_cast<HANDLE>(value));
  return printer;
}

}  // namespace platform
