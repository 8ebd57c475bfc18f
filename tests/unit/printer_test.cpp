// The printer channel's byte rules, against a device that records every
// write: each byte in a write of its own, every line end as CR LF, a line
// going on on the next printer line once 80 columns are full.
#include "console/printer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/failure.h"

namespace {

using console::Failure;
using console::Printer;
namespace code = console::code;

class RecordingDevice : public console::PrinterDevice {
 public:
  void open() override {
    ++opens;
    if (open_failure) throw Failure(*open_failure);
  }
  void write_byte(std::uint8_t byte) override {
    if (fail_at && written.size() == *fail_at) throw Failure(fail_code);
    written.push_back(static_cast<char>(byte));
    ++writes;
  }

  int opens = 0;
  std::size_t writes = 0;
  std::string written;
  std::optional<int> open_failure;
  std::optional<std::size_t> fail_at;  // the write (counted from 0) that fails
  int fail_code = code::out_of_paper;
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

struct LineCase {
  const char* name;
  std::string text;
  std::string expected;
};

class PrinterLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(PrinterLineTest, SendsExactlyTheseBytes) {
  RecordingDevice device;
  Printer printer(device);
  printer.printer_line(GetParam().text);
  EXPECT_EQ(device.written, GetParam().expected);
  EXPECT_EQ(device.writes, device.written.size()) << "one byte per write";
  EXPECT_EQ(printer.column(), 0);
}

const std::string rule = repeat('-', 58);

INSTANTIATE_TEST_SUITE_P(
    Printer, PrinterLineTest,
    ::testing::Values(
        LineCase{"Empty", "", "\r\n"},
        LineCase{"Rule58", rule, rule + "\r\n"},
        LineCase{"Width79", repeat('a', 79), repeat('a', 79) + "\r\n"},
        // The 80th column ends the printer line at once; the text's own line
        // end then follows as an empty line.
        LineCase{"Width80", repeat('a', 80), repeat('a', 80) + "\r\n\r\n"},
        LineCase{"Width81", repeat('a', 80) + "z", repeat('a', 80) + "\r\nz\r\n"},
        LineCase{"Width161", repeat('a', 161), repeat('a', 80) + "\r\n" + repeat('a', 80) + "\r\na\r\n"},
        // A CR inside the text goes out with its LF and starts the count again.
        LineCase{"CrInside", "AB\rCD", "AB\r\nCD\r\n"},
        LineCase{"CrAtEnd", "AB\r", "AB\r\n\r\n"},
        LineCase{"CrResetsColumn", repeat('a', 70) + "\r" + repeat('b', 20),
                 repeat('a', 70) + "\r\n" + repeat('b', 20) + "\r\n"},
        // A backspace takes a column back, so 81 bytes with one backspace fit.
        LineCase{"BackspaceGivesColumnBack", repeat('a', 79) + "\b" + "z",
                 repeat('a', 79) + "\bz\r\n"},
        LineCase{"BackspaceAtColumnZero", "\b\b" + repeat('a', 80),
                 "\b\b" + repeat('a', 80) + "\r\n\r\n"},
        // Other control bytes and LF pass unchanged and take no column.
        LineCase{"ControlsTakeNoColumn", "\x1b" + repeat('a', 78) + "\n\tz",
                 "\x1b" + repeat('a', 78) + "\n\tz\r\n"},
        LineCase{"HighBytesArePrintable", "\xc4\xff", "\xc4\xff\r\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Printer, ColumnCarriesOnlyWithinALine) {
  RecordingDevice device;
  Printer printer(device);
  printer.printer_line(repeat('a', 60));
  printer.printer_line(repeat('b', 60));
  EXPECT_EQ(device.written, repeat('a', 60) + "\r\n" + repeat('b', 60) + "\r\n");
}

TEST(Printer, OpensTheDeviceOnceOnTheFirstLine) {
  RecordingDevice device;
  Printer printer(device);
  EXPECT_FALSE(printer.is_open());
  EXPECT_EQ(device.opens, 0);
  printer.printer_line("one");
  printer.printer_line("two");
  EXPECT_TRUE(printer.is_open());
  EXPECT_EQ(device.opens, 1);
}

TEST(Printer, FailedOpenLeavesChannelClosedAndIsTriedAgain) {
  RecordingDevice device;
  device.open_failure = code::device_unavailable;
  Printer printer(device);
  try {
    printer.printer_line("x");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), code::device_unavailable);
  }
  EXPECT_FALSE(printer.is_open());
  EXPECT_TRUE(device.written.empty());
  device.open_failure.reset();
  printer.printer_line("x");
  EXPECT_EQ(device.opens, 2);
  EXPECT_EQ(device.written, "x\r\n");
}

TEST(Printer, FailureMidLineKeepsWhatWasSentAndTheChannelOpen) {
  RecordingDevice device;
  device.fail_at = 3;
  device.fail_code = code::out_of_paper;
  Printer printer(device);
  try {
    printer.printer_line("ABCDEF");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), code::out_of_paper);
  }
  EXPECT_EQ(device.written, "ABC");
  EXPECT_TRUE(printer.is_open());
  EXPECT_EQ(printer.column(), 3);

  // The next line is written on the same channel, going on from where the
  // paper stood.
  device.fail_at.reset();
  printer.printer_line("X");
  EXPECT_EQ(device.opens, 1);
  EXPECT_EQ(device.written, "ABCX\r\n");
}

TEST(Printer, FailureOnTheLinefeedOfACr) {
  RecordingDevice device;
  device.fail_at = 3;  // A, B, CR, then the LF fails
  device.fail_code = code::device_fault;
  Printer printer(device);
  EXPECT_THROW(printer.printer_line("AB\rC"), Failure);
  EXPECT_EQ(device.written, "AB\r");
  EXPECT_EQ(printer.column(), 0);
}

}  // namespace
