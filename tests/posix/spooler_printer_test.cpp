// The spooler printer against a real cupsd of the test's own: the bytes
// of a job arrive unchanged, a job exists only once a byte is sent, a job
// dropped before its end is never made, one whose queue stopped meanwhile
// is cancelled, neither is left waiting, and a spooler
// that never answers costs the printer timeout, or less when a request to
// end comes meanwhile. The queue name rules need no spooler.
#include "posix/spooler_printer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "console/failure.h"
#include "console/termination.h"
#include "posix/signals.h"
#include "support/board.h"
#include "support/posix/spooler.h"
#include "support/posix/tmux.h"

namespace {

namespace code = console::code;
using console::Failure;
using platform::SpoolerPrinter;
using support::ScopedEnv;
using namespace std::chrono_literals;

constexpr int canceled = 7;    // IPP_JSTATE_CANCELED
constexpr int completed = 9;   // IPP_JSTATE_COMPLETED

int failure_code(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.code();
  }
  return 0;
}

TEST(QueueName, SettingNamesAQueueOnlyAfterCups) {
  EXPECT_EQ(platform::queue_in_setting("cups:office"), "office");
  EXPECT_EQ(platform::queue_in_setting("cups:"), "");
  EXPECT_EQ(platform::queue_in_setting("/dev/lp0"), std::nullopt);
  EXPECT_EQ(platform::queue_in_setting("CUPS:office"), std::nullopt);
  EXPECT_EQ(platform::queue_in_setting("cups"), std::nullopt);
}

TEST(QueueName, Rules) {
  const struct {
    std::string name;
    bool ok;
  } cases[] = {
      {"", true},  // the default destination
      {"office", true},
      {"Office_2-b.c@host", true},
      {"B\xC3\xBCro", true},  // UTF-8 is the spooler's to judge
      {std::string(127, 'q'), true},
      {std::string(128, 'q'), false},
      {"of fice", false},
      {"office\t", false},
      {"office/2", false},
      {"office\\2", false},
      {"office?", false},
      {"office#2", false},
      {"o'ffice", false},
      {"o\"ffice", false},
      {std::string("of\0fice", 7), false},
      {"of\x01" "fice", false},
      {"office\x1b", false},
      {"office\x7f", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::is_queue_name(c.name), c.ok);
    SpoolerPrinter printer(c.name);
    EXPECT_EQ(failure_code([&] { printer.open(); }), c.ok ? 0 : code::device_unavailable);
  }
}

class SpoolerPrinterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { spooler_ = new support::PrivateSpooler; }
  static void TearDownTestSuite() {
    delete spooler_;
    spooler_ = nullptr;
  }
  void SetUp() override {
    if (!spooler_->trouble().empty()) GTEST_SKIP() << "no private cupsd: " << spooler_->trouble();
    server_ = std::make_unique<ScopedEnv>("CUPS_SERVER", spooler_->socket());
    // A queue of each test's own.
    queue_ = testing::UnitTest::GetInstance()->current_test_info()->name();
    spooler_->add_queue(queue_);
  }
  std::vector<int> states() {
    std::vector<int> result;
    for (const auto& job : spooler_->jobs())
      if (job.queue == queue_) result.push_back(job.state);
    return result;
  }
  std::string printed() { return spooler_->printed(queue_); }

  static support::PrivateSpooler* spooler_;
  std::unique_ptr<ScopedEnv> server_;
  std::string queue_;
};

support::PrivateSpooler* SpoolerPrinterTest::spooler_ = nullptr;

// Every byte value, a byte per write and in one long write, and a block
// written by another process through the lent channel: one job, in order.
TEST_F(SpoolerPrinterTest, BytesOfAJobArriveUnchangedAndInOrder) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string block(200'000, 'x');
  {
    SpoolerPrinter printer(queue_);
    printer.open();
    for (char c : all) printer.write_byte(static_cast<std::uint8_t>(c));
    const int lent = printer.lend();
    ASSERT_GE(lent, 0);
    const pid_t pid = fork();
    if (pid == 0) {
      const char* data = block.data();
      std::size_t left = block.size();
      while (left > 0) {
        const ssize_t n = write(lent, data, left);
        if (n <= 0) _exit(1);
        data += n;
        left -= static_cast<std::size_t>(n);
      }
      _exit(0);
    }
    int status = 1;
    waitpid(pid, &status, 0);
    printer.take_back();
    EXPECT_EQ(status, 0);
    printer.write_bytes(all);
    printer.end_job();
    EXPECT_EQ(printer.lend(), -1);  // nothing open between jobs
  }
  ASSERT_TRUE(spooler_->wait_until_idle());
  EXPECT_EQ(printed(), all + block + all);
  EXPECT_EQ(states(), std::vector<int>{completed});
}

// Opening asks the spooler nothing, and a print command that sent nothing
// leaves no empty job.
TEST_F(SpoolerPrinterTest, NoJobUntilAByteIsSent) {
  {
    SpoolerPrinter printer(queue_);
    printer.open();
    printer.end_job();
    printer.write_bytes("");
    printer.end_job();
  }
  EXPECT_EQ(states(), std::vector<int>{});
}

// A job dropped half-way (the program ends, or a failure abandons it)
// never becomes a job: nothing is printed and nothing waits in the queue.
TEST_F(SpoolerPrinterTest, JobDroppedBeforeItsEndLeavesNoJob) {
  {
    SpoolerPrinter printer(queue_);
    printer.open();
    printer.write_bytes("half a heading\r\n");
  }
  ASSERT_TRUE(spooler_->wait_until_idle(0, 5s));
  EXPECT_EQ(states(), std::vector<int>{});
  EXPECT_EQ(printed(), "");
}

// The queue stopped while the job is open would hold the job: its end is
// "Device timeout", and the job is cancelled, not printed when the queue
// is started again.
TEST_F(SpoolerPrinterTest, QueueStoppedBeforeTheEndCancelsTheJob) {
  SpoolerPrinter printer(queue_);
  printer.open();
  printer.write_bytes("the heading\r\n");
  std::string said;
  ASSERT_TRUE(spooler_->tool({"cupsdisable", queue_}, &said)) << said;
  printer.write_bytes("the copy\r\n");
  EXPECT_EQ(failure_code([&] { printer.end_job(); }), code::device_timeout);
  EXPECT_EQ(states(), std::vector<int>{canceled});
  ASSERT_TRUE(spooler_->tool({"cupsenable", queue_}, &said)) << said;
  ASSERT_TRUE(spooler_->wait_until_idle(1, 5s));
  EXPECT_EQ(printed(), "");
}

// A failed job does not spoil the next one on the same channel.
TEST_F(SpoolerPrinterTest, NextJobAfterAFailureStartsAfresh) {
  SpoolerPrinter printer(queue_);
  printer.open();
  std::string said;
  ASSERT_TRUE(spooler_->tool({"cupsdisable", queue_}, &said)) << said;
  EXPECT_EQ(failure_code([&] { printer.write_byte('x'); }), code::device_timeout);
  ASSERT_TRUE(spooler_->tool({"cupsenable", queue_}, &said)) << said;
  printer.write_bytes("second\r\n");
  printer.end_job();
  ASSERT_TRUE(spooler_->wait_until_idle());
  EXPECT_EQ(printed(), "second\r\n");
  EXPECT_EQ(states(), std::vector<int>{completed});
}

// Run by itself, the bundled interpreter prints a copy as a job of its own.
TEST_F(SpoolerPrinterTest, InterpreterByItselfPrintsAJobOfItsOwn) {
  support::ScratchDir dir;
  dir.write("callers.log", "the log\r\n\x1a");
  int status = -1;
  const std::string said = support::run_shell("ZURORA_PRINTER=cups:" + queue_ + " " + ZURORA_CMD_PATH +
                                                  " /C COPY CALLERS.LOG PRN: 2>&1",
                                              &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said, "        1 file(s) copied\n");
  ASSERT_TRUE(spooler_->wait_until_idle(1));
  EXPECT_EQ(printed(), "the log\r\n\x1a");
  EXPECT_EQ(states(), std::vector<int>{completed});
}

TEST(SpoolerPrinterUnreachable, SpoolerNotRunningIsUnavailable) {
  ScopedEnv server("CUPS_SERVER", "/nonexistent/zurora/cups.sock");
  SpoolerPrinter printer("office");
  printer.open();
  EXPECT_EQ(failure_code([&] { printer.write_byte('x'); }), code::device_unavailable);
}

TEST(SpoolerPrinterUnreachable, SpoolerThatNeverAnswersTimesOut) {
  support::MuteSpooler mute;
  ScopedEnv server("CUPS_SERVER", mute.socket());
  SpoolerPrinter printer("office", 300ms);
  printer.open();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(failure_code([&] { printer.write_byte('x'); }), code::device_timeout);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 1s);
  // The same again on the next try.
  EXPECT_EQ(failure_code([&] { printer.write_bytes("x"); }), code::device_timeout);
}

// A request to end while the spooler keeps the program waiting is acted on
// at once, long before the printer timeout.
TEST(SpoolerPrinterUnreachable, TerminationEndsTheWaitAtOnce) {
  platform::signals::install();
  support::MuteSpooler mute;
  ScopedEnv server("CUPS_SERVER", mute.socket());
  SpoolerPrinter printer("office", 10s);
  printer.open();
  const pid_t self = getpid();
  const pid_t signaller = fork();
  if (signaller == 0) {
    usleep(200'000);
    kill(self, SIGTERM);
    _exit(0);
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(printer.write_byte('x'), console::Terminated);
  const auto took = std::chrono::steady_clock::now() - start;
  waitpid(signaller, nullptr, 0);
  console::withdraw_termination();
  EXPECT_LT(took, 1s);
}

}  // namespace
