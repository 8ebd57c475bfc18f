// The Linux printer device on real devices: /dev/null prints, /dev/full is
// out of paper, a pseudo-terminal shows exactly what reached the printer
// and, left unread, a printer that stopped taking bytes, also in the middle
// of a print job's copy.
#include "posix/printer_device.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/failure.h"
#include "console/printer.h"
#include "posix/spooler_printer.h"
#include "scenario/log_fixtures.h"
#include "support/board.h"
#include "support/posix/pty_printer.h"

namespace {

namespace fs = std::filesystem;
namespace code = console::code;
using console::Failure;
using platform::LinuxPrinter;
using namespace std::chrono_literals;

int failure_code(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.code();
  }
  return 0;
}

// A pseudo-terminal: the printer writes on its slave, the test reads the master.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) slave_path_ = ptsname(master_);
  }
  ~Pty() { close_master(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return !slave_path_.empty(); }
  const std::string& slave_path() const { return slave_path_; }
  void close_master() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  // Reads until `count` bytes have come or nothing more comes for `wait_ms`.
  std::string read(std::size_t count, int wait_ms = 2000) {
    std::string out;
    char buffer[4096];
    while (out.size() < count) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, wait_ms) <= 0) break;
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1;
  std::string slave_path_;
};

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zurora-printer-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(LinuxPrinter, DevNullTakesEverything) {
  LinuxPrinter printer("/dev/null");
  printer.open();
  for (int b = 0; b < 256; ++b) printer.write_byte(static_cast<std::uint8_t>(b));
  printer.write_bytes(std::string(100000, 'x'));
}

TEST(LinuxPrinter, DevFullIsOutOfPaper) {
  LinuxPrinter printer("/dev/full");
  printer.open();
  EXPECT_EQ(failure_code([&] { printer.write_byte('A'); }), code::out_of_paper);
  // The channel stays usable: the next write fails the same way.
  EXPECT_EQ(failure_code([&] { printer.write_bytes("BC"); }), code::out_of_paper);
}

TEST(LinuxPrinter, WriteBeforeOpenIsUnavailable) {
  LinuxPrinter printer("/dev/null");
  EXPECT_EQ(failure_code([&] { printer.write_byte('A'); }), code::device_unavailable);
}

std::string contents_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names that are no printer, each left exactly as it was: nothing is made
// where nothing is, and a file this user may not write is not printed on.
TEST(LinuxPrinter, NotAPrinterIsUnavailable) {
  TempDir dir;
  fs::path file = dir.path() / "lp0";
  { std::ofstream(file, std::ios::binary) << "keep me\r\n"; }
  fs::permissions(file, fs::perms::owner_read);
  auto file_time = fs::last_write_time(file);
  fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  std::vector<fs::path> paths = {dir.path() / "missing", dir.path() / "no" / "lp0", dir.path(),
                                 fifo};
  if (geteuid() != 0) paths.push_back(file);  // root writes it all the same
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path.string());
    LinuxPrinter printer(path.string());
    EXPECT_EQ(failure_code([&] { printer.open(); }), code::device_unavailable);
  }

  EXPECT_EQ(contents_of(file), "keep me\r\n");
  EXPECT_EQ(fs::last_write_time(file), file_time);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read);
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

// A file is a printer each print is added to the end of, whoever else
// writes to it meanwhile; a handed descriptor of it too, wherever its
// offset stands.
TEST(LinuxPrinter, AFileGetsEveryPrintAtItsEnd) {
  TempDir dir;
  const fs::path file = dir.path() / "printer.prn";
  { std::ofstream(file, std::ios::binary) << "earlier\r\n"; }
  {
    LinuxPrinter printer(file.string());
    printer.open();
    printer.write_bytes("one\r\n");
    printer.end_job();
    { std::ofstream(file, std::ios::binary | std::ios::app) << "board\r\n"; }
    printer.write_byte('2');
    printer.end_job();
  }
  const int handed = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);  // at offset 0
  ASSERT_GE(handed, 0);
  {
    LinuxPrinter printer("/dev/null");
    printer.use_inherited(handed);
    printer.write_bytes("\r\nthree");
  }
  EXPECT_EQ(contents_of(file), "earlier\r\none\r\nboard\r\n2\r\nthree");
}

// One job at a time on a file, as on a device that takes one open: a
// second program's job waits for the first to end, and gives up as on a
// printer that is busy when it does not end in time.
TEST(LinuxPrinter, AFileTakesOneJobAtATime) {
  TempDir dir;
  const fs::path file = dir.path() / "printer.prn";
  { std::ofstream(file, std::ios::binary) << ""; }
  LinuxPrinter first(file.string(), 100ms);
  LinuxPrinter second(file.string(), 100ms);
  first.open();
  second.open();
  first.write_bytes("first ");
  EXPECT_EQ(failure_code([&] { second.write_byte('x'); }), code::device_timeout);
  first.write_bytes("job\r\n");
  first.end_job();
  second.write_bytes("second job\r\n");
  EXPECT_EQ(failure_code([&] { first.write_byte('x'); }), code::device_timeout);
  second.end_job();
  EXPECT_EQ(contents_of(file), "first job\r\nsecond job\r\n");
}

TEST(LinuxPrinter, PtyReceivesHeadingBytesExactly) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  LinuxPrinter device(pty.slave_path());
  console::Printer printer(device);
  std::string rule(58, '-');
  printer.printer_line(rule);
  printer.printer_line("");
  printer.printer_line("     P R I N T  O U T");
  std::string expected = rule + "\r\n\r\n     P R I N T  O U T\r\n";
  // A terminal in its ordinary mode would turn each LF into CR LF.
  EXPECT_EQ(pty.read(expected.size()), expected);
  EXPECT_EQ(pty.read(1, 50), "");
}

TEST(LinuxPrinter, PtyReceivesEveryByteValueUnchanged) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  LinuxPrinter device(pty.slave_path());
  device.open();
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (char c : all) device.write_byte(static_cast<std::uint8_t>(c));
  device.write_bytes(all);
  EXPECT_EQ(pty.read(2 * all.size()), all + all);
  EXPECT_EQ(pty.read(1, 50), "");
}

TEST(LinuxPrinter, UnreadPtyTimesOut) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  LinuxPrinter device(pty.slave_path(), 100ms);
  device.open();
  int failure = 0;
  std::size_t sent = 0;
  // The terminal's buffers fill up; then a byte waits its time and gives up.
  while (failure == 0 && sent < 10'000'000) {
    failure = failure_code([&] { device.write_byte('x'); });
    if (failure == 0) ++sent;
  }
  EXPECT_EQ(failure, code::device_timeout);
  EXPECT_GT(sent, 0u);
  // What was taken before the stop is there to read.
  EXPECT_EQ(pty.read(sent), std::string(sent, 'x'));
}

TEST(LinuxPrinter, UnreadPtyTimesOutOnALongWrite) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  LinuxPrinter device(pty.slave_path(), 100ms);
  device.open();
  EXPECT_EQ(failure_code([&] { device.write_bytes(std::string(10'000'000, 'x')); }), code::device_timeout);
}

TEST(LinuxPrinter, HungUpPtyIsADeviceFault) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  LinuxPrinter device(pty.slave_path(), 100ms);
  device.open();
  pty.close_master();
  // Linux answers a write to a terminal whose other end is gone with EIO.
  EXPECT_EQ(failure_code([&] { device.write_byte('x'); }), code::device_fault);
}

TEST(LinuxPrinter, PathComesFromTheEnvironment) {
  const char* saved = std::getenv("ZURORA_PRINTER");
  std::string saved_value = saved ? saved : "";
  unsetenv("ZURORA_PRINTER");
  EXPECT_EQ(platform::printer_path_from_environment(), "/dev/lp0");
  setenv("ZURORA_PRINTER", "/dev/usb/lp1", 1);
  EXPECT_EQ(platform::printer_path_from_environment(), "/dev/usb/lp1");
  auto device = platform::make_printer();
  auto* linux_printer = dynamic_cast<LinuxPrinter*>(device.get());
  ASSERT_NE(linux_printer, nullptr);
  EXPECT_EQ(linux_printer->path(), "/dev/usb/lp1");
  // A queue of the spooler's, and its default destination.
  for (const char* queue : {"office", ""}) {
    setenv("ZURORA_PRINTER", ("cups:" + std::string(queue)).c_str(), 1);
    auto spooled = platform::make_printer();
    auto* spooler_printer = dynamic_cast<platform::SpoolerPrinter*>(spooled.get());
    ASSERT_NE(spooler_printer, nullptr);
    EXPECT_EQ(spooler_printer->queue(), queue);
  }
  if (saved) {
    setenv("ZURORA_PRINTER", saved_value.c_str(), 1);
  } else {
    unsetenv("ZURORA_PRINTER");
  }
}

// The printer stops taking bytes in the middle of the copy (a pseudo-
// terminal that nobody reads): the interpreter gives up after the printer
// timeout of 10 seconds and says so, and the print job, which did not
// complete, gives the printer notice at once, not after another wait.
TEST(LinuxPrinterStall, PrinterThatStallsMidCopyGivesThePrinterNotice) {
  support::PtyPrinter printer;
  support::Scenario s;
  s.use_printer(printer.path());
  std::string log;
  while (log.size() < 1'000'000)
    log += "caller " + std::to_string(log.size()) + " of a log too long to print\r\n";
  s.dir.write("callers.log", log);
  const std::string before = log_fixtures::snapshot(s.dir);
  s.keyboard.type("h");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.run(), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  log_fixtures::expect_printer_notice(s.console);
  EXPECT_EQ(s.display.bells, 1);
  EXPECT_GE(took, 10s);
  EXPECT_LT(took, 15s);
  EXPECT_EQ(s.interpreter_output(), "Not ready error writing device PRN\n");
  const std::string rule(58, '-');
  const std::string heading =
      rule + "\r\n\r\n     P R I N T  O U T  O F  C A L L E R S  L O G\r\n\r\n" + rule + "\r\n\r\n";
  const std::string printed = printer.take();
  EXPECT_EQ(printed.substr(0, heading.size()), heading);
  EXPECT_GT(printed.size(), heading.size());
  EXPECT_LT(printed.size(), heading.size() + log.size());
  EXPECT_EQ(log_fixtures::snapshot(s.dir), before);
}

}  // namespace
