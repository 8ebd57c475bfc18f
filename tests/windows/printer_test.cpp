// The Windows printer: a file the job's bytes are appended to, a named pipe
// the test reads (what a device gets, exactly), a pipe that takes no bytes
// (a printer that is off), one whose reader has gone, names that are no
// printer; the device closed for the interpreter's run and opened again by
// the next byte; the channel handed down to the bundled interpreter; and a
// spooler queue that is not there. Every failure leaves the files as they
// were.
#include "windows/printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "console/failure.h"
#include "console/printer.h"
#include "console/termination.h"
#include "windows/console_control.h"
#include "windows/fixtures.h"
#include "windows/spooler_printer.h"
#include "windows/wide_text.h"

namespace {

namespace code = console::code;
using platform::DevicePrinter;
using platform::OwnedHandle;
using wintest::ScopedEnv;
using namespace std::chrono_literals;

int failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const console::Failure& failure) {
    return failure.code();
  }
  return 0;
}

// A named pipe standing in for a printer: the program opens its name and
// writes, the test reads exactly what arrived. `buffer`: what the pipe
// holds before a write must wait for the reader.
class PipePrinter {
 public:
  explicit PipePrinter(DWORD buffer = 0x10000) {
    static int counter = 0;
    name_ = "\\\\.\\pipe\\zurora-printer-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++counter);
    server_.reset(CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   1, 0, buffer, 0, nullptr));
  }
  bool ok() const { return static_cast<bool>(server_); }
  const std::string& name() const { return name_; }
  // Everything written so far, once the writer has closed or paused.
  std::string take() {
    std::string out;
    for (;;) {
      DWORD waiting = 0;
      if (!PeekNamedPipe(server_.get(), nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0)
        break;
      std::string chunk(waiting, '\0');
      DWORD got = 0;
      if (!ReadFile(server_.get(), chunk.data(), waiting, &got, nullptr)) break;
      out.append(chunk, 0, got);
    }
    return out;
  }
  void close() { server_.reset(); }

 private:
  std::string name_;
  OwnedHandle server_;
};

TEST(WindowsPrinter, APipeGetsExactlyTheLinesAsTheChannelSendsThem) {
  PipePrinter pipe;
  ASSERT_TRUE(pipe.ok());
  DevicePrinter device(pipe.name());
  console::Printer printer(device);
  printer.printer_line(std::string(81, 'x'));
  printer.printer_line("");
  printer.printer_line(std::string("\x1b[2J\x00\xff", 6));
  EXPECT_EQ(pipe.take(),
            std::string(80, 'x') + "\r\nx\r\n\r\n" + std::string("\x1b[2J\x00\xff\r\n", 8));
}

TEST(WindowsPrinter, AFileGetsTheBytesAppended) {
  wintest::ScratchFolder dir;
  dir.write("printer.prn", "earlier job\r\n");
  DevicePrinter device(dir.str("printer.prn"));
  device.open();
  device.write_bytes("heading\r\n");
  device.write_byte('!');
  EXPECT_EQ(dir.read("printer.prn"), "earlier job\r\nheading\r\n!");
}

// ZURORA_PRINTER is read as the system keeps it, in UTF-16, and a path
// past the file API's old limit of 260 characters opens as any other.
TEST(WindowsPrinter, AFileNamedAnyWayIsThePrinter) {
  wintest::ScratchFolder dir;
  const std::filesystem::path deep = wintest::deep_folder(dir.path());
  const std::filesystem::path cases[] = {
      dir.path() / L"\u00e9.prn",
      deep / "printer.prn",
      deep / L"caf\u00e9 \u00e0 la carte.prn",
  };
  for (const std::filesystem::path& file : cases) {
    SCOPED_TRACE(platform::to_utf8(file.wstring()));
    wintest::write_file(file, "earlier job\r\n");
    const ScopedEnv printer("ZURORA_PRINTER", platform::to_utf8(file.wstring()));
    const auto device = platform::make_printer();
    EXPECT_EQ(failure_of([&] {
                device->open();
                device->write_bytes("heading\r\n");
                device->write_byte('!');
              }),
              0);
    EXPECT_EQ(wintest::read_file(file), "earlier job\r\nheading\r\n!");
  }
}

TEST(WindowsPrinter, NamesThatAreNoPrinterAreUnavailableAndCreateNothing) {
  wintest::ScratchFolder dir;
  std::filesystem::create_directory(dir.path() / "folder");
  dir.write("keep.log", "keep\r\n");
  const auto before = dir.files();
  for (const std::string& name :
       {dir.str("missing.prn"), dir.str("folder"), std::string("\\\\.\\pipe\\zurora-none"),
        std::string("\\\\.\\LPT9")}) {
    SCOPED_TRACE(name);
    DevicePrinter device(name);
    EXPECT_EQ(failure_of([&] { device.open(); }), code::device_unavailable);
    EXPECT_EQ(failure_of([&] { device.write_byte('x'); }), code::device_unavailable);
  }
  EXPECT_EQ(dir.files(), before);
}

// A printer that is off takes no bytes: the write waits the timeout, no
// more, and fails. The cancelled write has ended before the channel goes
// on: what reaches the printer is a part of the first write's own bytes
// (whose buffer is gone by then), then the next write's, whole.
TEST(WindowsPrinter, APrinterThatTakesNoBytesTimesOut) {
  PipePrinter pipe(1);
  ASSERT_TRUE(pipe.ok());
  DevicePrinter device(pipe.name(), 300ms);
  device.open();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(failure_of([&] {
              std::string job(1 << 20, '\0');
              for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<char>('a' + i % 26);
              device.write_bytes(job);
            }),
            code::device_timeout);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 250ms);
  EXPECT_LT(waited, 5s);

  std::string printed;
  std::thread reader([&] {
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i < 100 && printed.find("next") == std::string::npos; ++i) {
      printed += pipe.take();
      std::this_thread::sleep_for(10ms);
    }
  });
  EXPECT_EQ(failure_of([&] { device.write_bytes("next"); }), 0);
  reader.join();
  ASSERT_GE(printed.size(), 4u);
  const std::string first = printed.substr(0, printed.size() - 4);
  EXPECT_EQ(printed.substr(first.size()), "next");
  for (std::size_t i = 0; i < first.size(); ++i)
    ASSERT_EQ(first[i], static_cast<char>('a' + i % 26)) << "byte " << i << " of " << first.size();
}

// A close of the console while the printer takes nothing: the program
// ends at once, not after the printer timeout.
TEST(WindowsPrinter, ACloseEndsAWaitingWrite) {
  platform::control::install();
  PipePrinter pipe(1);
  ASSERT_TRUE(pipe.ok());
  DevicePrinter device(pipe.name(), 20s);
  device.open();
  std::thread close_event([] {
    std::this_thread::sleep_for(300ms);
    console::request_termination();
    SetEvent(platform::control::wake_event());
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(device.write_bytes(std::string(1 << 20, 'x')), console::Terminated);
  close_event.join();
  console::withdraw_termination();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(WindowsPrinter, APipeWhoseReaderHasGoneIsAWriteFault) {
  PipePrinter pipe;
  ASSERT_TRUE(pipe.ok());
  DevicePrinter device(pipe.name());
  device.open();
  device.write_byte('a');
  pipe.close();
  EXPECT_EQ(failure_of([&] { device.write_byte('b'); }), code::device_fault);
}

// cmd.exe opens the printer itself, and a port takes one open at a time:
// the device is closed for the run and opened by the next byte.
TEST(WindowsPrinter, TheDeviceIsClosedForTheInterpretersRun) {
  wintest::ScratchFolder dir;
  dir.write("printer.prn", "");
  DevicePrinter device(dir.str("printer.prn"));
  device.open();
  device.write_byte('1');
  EXPECT_EQ(device.lend(), nullptr);
  {
    const OwnedHandle alone(CreateFileW((dir.path() / "printer.prn").c_str(), GENERIC_WRITE, 0,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    EXPECT_TRUE(alone) << "the device is still open";
    DWORD written = 0;
    OVERLAPPED at_end{};
    at_end.Offset = at_end.OffsetHigh = 0xFFFFFFFF;
    WriteFile(alone.get(), "2", 1, &written, &at_end);
    GetOverlappedResult(alone.get(), &at_end, &written, TRUE);
  }
  device.take_back();
  device.write_byte('3');
  EXPECT_EQ(dir.read("printer.prn"), "123");
}

TEST(WindowsPrinter, TheInterpreterWritesThroughTheHandedChannelOnly) {
  wintest::ScratchFolder dir;
  dir.write("device.prn", "");
  dir.write("plain.txt", "keep\r\n");
  const ScopedEnv device(("ZURORA_PRINTER"), dir.str("device.prn"));
  PipePrinter pipe;
  ASSERT_TRUE(pipe.ok());
  const OwnedHandle handed(
      CreateFileA(pipe.name().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  const OwnedHandle plain(CreateFileW((dir.path() / "plain.txt").c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  // Each case hands a copy of its own, which the interpreter's printer owns.
  const auto copy_of = [](HANDLE h) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    return std::to_string(reinterpret_cast<std::uintptr_t>(copy));
  };
  const struct {
    std::string value;
    bool prints;
  } cases[] = {
      {copy_of(handed.get()), true},
      {copy_of(plain.get()), false},
      {"x", false},
      {"-1", false},
      {"0", false},
      {copy_of(handed.get()) + " ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.value + "\"");
    const ScopedEnv named(platform::printer_handle_variable, c.value);
    const int failure = failure_of([&] {
      auto printer = platform::open_interpreter_printer();
      printer->write_bytes("the log\r\n");
    });
    EXPECT_EQ(failure, c.prints ? 0 : code::device_unavailable);
    EXPECT_EQ(pipe.take(), c.prints ? "the log\r\n" : "");
  }
  EXPECT_EQ(dir.read("device.prn"), "");
  EXPECT_EQ(dir.read("plain.txt"), "keep\r\n");
}

TEST(WindowsPrinter, ErrorsMapToThePrinterFailures) {
  const struct {
    DWORD error;
    int failure;
  } cases[] = {
      {ERROR_OUT_OF_PAPER, code::out_of_paper},
      {ERROR_DISK_FULL, code::out_of_paper},
      {ERROR_NOT_READY, code::device_timeout},
      {ERROR_SEM_TIMEOUT, code::device_timeout},
      {ERROR_WRITE_FAULT, code::device_fault},
      {ERROR_GEN_FAILURE, code::device_fault},
      {ERROR_BROKEN_PIPE, code::device_fault},
      {ERROR_NO_DATA, code::device_fault},
      {ERROR_ACCESS_DENIED, code::device_unavailable},
      {ERROR_INVALID_HANDLE, code::device_unavailable},
      {ERROR_CRC, code::device_io_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(platform::write_failure_code(c.error), c.failure);
  }
}

TEST(WindowsPrinter, SettingsNameADeviceOrAQueue) {
  {
    const ScopedEnv unset("ZURORA_PRINTER", std::nullopt);
    EXPECT_EQ(platform::printer_setting_from_environment(), "LPT1");
  }
  {
    const ScopedEnv empty("ZURORA_PRINTER", "");
    EXPECT_EQ(platform::printer_setting_from_environment(), "LPT1");
  }
  EXPECT_EQ(platform::queue_in_setting("spool:Office Laser"), "Office Laser");
  EXPECT_EQ(platform::queue_in_setting("spool:"), "");
  EXPECT_EQ(platform::queue_in_setting("\\\\.\\LPT2"), std::nullopt);
  EXPECT_NE(dynamic_cast<platform::SpoolerPrinter*>(platform::make_printer("spool:x").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<DevicePrinter*>(platform::make_printer("PRN").get()), nullptr);
}

// Wine's spooler here has no printer: a queue that is not there fails the
// job's first byte, and nothing is left waiting.
TEST(WindowsPrinter, AQueueThatIsNotThereIsUnavailable) {
  platform::SpoolerPrinter printer("zurora no such queue", 2s);
  printer.open();
  EXPECT_EQ(failure_of([&] { printer.write_byte('x'); }), code::device_unavailable);
  EXPECT_EQ(printer.lend(), nullptr);
  EXPECT_EQ(failure_of([&] { printer.end_job(); }), 0);
}

}  // namespace
