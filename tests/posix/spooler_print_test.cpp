// The print jobs E to H on a spooler's queue (ZURORA_PRINTER=cups:QUEUE):
// a real cupsd of the test's own whose queues print into files, so the
// bytes of every job are seen exactly as the printer would get them. Each
// print command is one job: the heading, then the interpreter's copy. A
// queue that cannot take the job, or a queue or spooler stopped while it
// is open, gives the printer notice, as a device that is off does, and
// leaves nothing queued. Without a cupsd (not root,
// not installed) these tests say so and are skipped; the spooler that is
// not running and the one that never answers need none.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "scenario/log_fixtures.h"
#include "support/board.h"
#include "posix/signals.h"
#include "support/posix/processes.h"
#include "support/posix/spooler.h"
#include "support/posix/tmux.h"

namespace {

using log_fixtures::expect_menu;
using log_fixtures::expect_printer_notice;
using log_fixtures::snapshot;
using support::PrivateSpooler;
using support::Scenario;
using support::ScopedEnv;
using namespace std::chrono_literals;

constexpr int completed = 9;  // IPP_JSTATE_COMPLETED

std::string heading_bytes(const std::string& heading) {
  const std::string rule(58, '-');
  return rule + "\r\n" + "\r\n" + heading + "\r\n" + "\r\n" + rule + "\r\n" + "\r\n";
}

const std::string purged_heading = "   P R I N T  O U T  O F  P U R G E D  U S E R S";
const std::string callers_heading = "     P R I N T  O U T  O F  C A L L E R S  L O G";

// Bytes a printer must get as they are: bare LF, lone CR, tab, form feed,
// code page 437 graphics, ^Z, NUL, and no line end at the very end.
const std::string awkward_log = std::string(
    "Caller one\r\nbare LF\nlone CR\rtab\there\r\n\xB3\xC4\xDA box\r\nnul\0feed\x0C\x1A after ^Z", 67);

class SpoolerPrint : public testing::Test {
 protected:
  static void SetUpTestSuite() { spooler_ = new PrivateSpooler; }
  static void TearDownTestSuite() {
    delete spooler_;
    spooler_ = nullptr;
  }
  void SetUp() override {
    if (!spooler_->trouble().empty()) GTEST_SKIP() << "no private cupsd: " << spooler_->trouble();
    server_ = std::make_unique<ScopedEnv>("CUPS_SERVER", spooler_->socket());
  }
  void TearDown() override { server_.reset(); }

  PrivateSpooler& spooler() { return *spooler_; }
  // The jobs of one queue, with their states.
  std::vector<int> job_states(const std::string& queue) {
    std::vector<int> states;
    for (const auto& job : spooler_->jobs())
      if (job.queue == queue) states.push_back(job.state);
    return states;
  }

 private:
  static PrivateSpooler* spooler_;
  std::unique_ptr<ScopedEnv> server_;
};

PrivateSpooler* SpoolerPrint::spooler_ = nullptr;

// The heading, then the log's bytes unchanged, as one job and nothing
// else; the menu comes back with no notice.
TEST_F(SpoolerPrint, OnePrintCommandIsOneJob) {
  spooler().add_queue("office");
  Scenario s;
  s.use_printer("cups:office");
  s.dir.write("callers.log", awkward_log);
  const std::string before = snapshot(s.dir);
  s.keyboard.type("h");
  EXPECT_EQ(s.run(), 0);
  ASSERT_TRUE(spooler().wait_until_idle());
  EXPECT_EQ(spooler().printed("office"), heading_bytes(callers_heading) + awkward_log);
  EXPECT_EQ(job_states("office"), std::vector<int>{completed});
  EXPECT_EQ(s.interpreter_output(), "        1 file(s) copied\n");
  EXPECT_EQ(s.display.bells, 0);
  expect_menu(s.console, /*with_clock_cells=*/true);
  EXPECT_EQ(snapshot(s.dir), before);
}

// Two commands, two jobs, in order, with no page break added.
TEST_F(SpoolerPrint, TwoPrintCommandsAreTwoJobsInOrder) {
  spooler().add_queue("pair");
  Scenario s;
  s.use_printer("cups:pair");
  s.dir.write("qvpurged.usr", "purged one\r\n");
  s.dir.write("callers.log", "caller one\r\ncaller two\r\n");
  s.keyboard.type("eH");
  EXPECT_EQ(s.run(), 0);
  ASSERT_TRUE(spooler().wait_until_idle());
  EXPECT_EQ(spooler().printed("pair"), heading_bytes(purged_heading) + "purged one\r\n" +
                                           heading_bytes(callers_heading) + "caller one\r\ncaller two\r\n");
  EXPECT_EQ(job_states("pair"), (std::vector<int>{completed, completed}));
  EXPECT_EQ(s.display.bells, 0);
  expect_menu(s.console, true);
}

// The log is missing: the interpreter says so in its own words, the job
// holds the heading alone and is printed all the same, and no notice
// follows.
TEST_F(SpoolerPrint, MissingLogPrintsTheHeadingOnly) {
  spooler().add_queue("nolog");
  Scenario s;
  s.use_printer("cups:nolog");
  s.dir.write("callers.log", "a caller\r\n");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("e");
  EXPECT_EQ(s.run(), 0);
  ASSERT_TRUE(spooler().wait_until_idle());
  EXPECT_EQ(spooler().printed("nolog"), heading_bytes(purged_heading));
  EXPECT_EQ(job_states("nolog"), std::vector<int>{completed});
  EXPECT_EQ(s.interpreter_output(), "File not found - QVPURGED.USR\n");
  EXPECT_EQ(s.display.bells, 0);
  expect_menu(s.console, true);
  EXPECT_EQ(snapshot(s.dir), before);
}

// The interpreter cannot start: the printer notice, and the heading that
// reached the queue is a job that ends too, not one left waiting.
TEST_F(SpoolerPrint, InterpreterThatCannotStartEndsTheJob) {
  spooler().add_queue("nocmd");
  Scenario s;
  s.use_printer("cups:nocmd");
  s.dir.write("callers.log", "a caller\r\n");
  const std::string before = snapshot(s.dir);
  ScopedEnv comspec("COMSPEC", s.dir.path() + "/no-such-interpreter");
  s.keyboard.type("h");
  EXPECT_EQ(s.run(), 0);
  expect_printer_notice(s.console);
  ASSERT_TRUE(spooler().wait_until_idle());
  EXPECT_EQ(spooler().printed("nocmd"), heading_bytes(callers_heading));
  EXPECT_EQ(job_states("nocmd"), std::vector<int>{completed});
  EXPECT_EQ(snapshot(s.dir), before);
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> prepare;  // a cups-client command run first; empty: the queue is not made
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class SpoolerRefusal : public SpoolerPrint, public testing::WithParamInterface<RefusedCase> {};

// A queue that cannot take the job: the printer notice, the interpreter
// never asked to copy, no job queued and nothing printed, then the menu.
TEST_P(SpoolerRefusal, GivesThePrinterNoticeAndQueuesNothing) {
  const RefusedCase& c = GetParam();
  const std::string queue = std::string("refusing_") + c.name;
  if (!c.prepare.empty()) {
    spooler().add_queue(queue);
    std::vector<std::string> command = c.prepare;
    command.push_back(queue);
    std::string said;
    ASSERT_TRUE(spooler().tool(command, &said)) << said;
  }
  Scenario s;
  s.use_printer("cups:" + queue);
  s.dir.write("callers.log", "a caller\r\n");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("h");
  s.keyboard.pause(1100ms);
  EXPECT_EQ(s.run(), 0);
  expect_menu(s.console);
  EXPECT_EQ(s.display.bells, 1);
  EXPECT_EQ(s.display.releases, 0);
  EXPECT_EQ(s.interpreter_output(), "");
  EXPECT_EQ(job_states(queue), std::vector<int>{});
  EXPECT_EQ(spooler().printed(queue), "");
  EXPECT_EQ(snapshot(s.dir), before);
}

INSTANTIATE_TEST_SUITE_P(Spooler, SpoolerRefusal,
                         testing::Values(RefusedCase{"stopped", {"cupsdisable"}},
                                         RefusedCase{"rejecting", {"cupsreject"}},
                                         RefusedCase{"missing", {}}),
                         [](const testing::TestParamInfo<RefusedCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Names the spooler must never see: blanks, slashes (an instance of the
// queue "names"), control bytes, a name too long. Each gives the notice,
// and no job reaches the queue whose name they begin with.
TEST_F(SpoolerPrint, BadQueueNamesGiveTheNoticeAndPrintNothing) {
  spooler().add_queue("names");
  const std::size_t jobs_before = spooler().jobs().size();
  const std::string settings[] = {
      "cups:names x", "cups:names/x", "cups:/names", "cups:names\t", "cups: names", "cups:names\x1b[2J",
      "cups:names\x7f", "cups:names#1", "cups:names\\x", "cups:" + std::string(128, 'n'),
  };
  for (const std::string& setting : settings) {
    SCOPED_TRACE(setting);
    Scenario s;
    s.use_printer(setting);
    s.dir.write("callers.log", "a caller\r\n");
    const std::string before = snapshot(s.dir);
    s.keyboard.type("h");
    EXPECT_EQ(s.run(), 0);
    expect_printer_notice(s.console);
    EXPECT_EQ(s.display.releases, 0);
    EXPECT_EQ(snapshot(s.dir), before);
  }
  EXPECT_EQ(spooler().jobs().size(), jobs_before);
  EXPECT_EQ(spooler().printed("names"), "");
}

// "cups:" is the spooler's default destination: the notice while there is
// none, and the default queue once one is set.
TEST_F(SpoolerPrint, EmptyQueueNameIsTheDefaultDestination) {
  spooler().add_queue("chosen");
  const std::size_t jobs_before = spooler().jobs().size();
  {
    Scenario s;
    s.use_printer("cups:");
    s.dir.write("callers.log", "a caller\r\n");
    s.keyboard.type("h");
    EXPECT_EQ(s.run(), 0);
    expect_printer_notice(s.console);
  }
  EXPECT_EQ(spooler().jobs().size(), jobs_before);
  std::string said;
  ASSERT_TRUE(spooler().tool({"lpadmin", "-d", "chosen"}, &said)) << said;
  Scenario s;
  s.use_printer("cups:");
  s.dir.write("callers.log", "a caller\r\n");
  s.keyboard.type("h");
  EXPECT_EQ(s.run(), 0);
  ASSERT_TRUE(spooler().wait_until_idle());
  EXPECT_EQ(spooler().printed("chosen"), heading_bytes(callers_heading) + "a caller\r\n");
  EXPECT_EQ(s.display.bells, 0);
}

// The interpreter's copy of callers.log in two halves, with a shell step
// of the test's between them: a script in a folder of its own, which
// COMSPEC names while the object lives.
class HalvedCopy {
 public:
  explicit HalvedCopy(const std::string& step) {
    std::string folder = (std::filesystem::temp_directory_path() / "zurora-halves-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("cannot make a folder for the script");
    folder_ = folder;
    const std::string script = folder_ + "/copy.sh";
    std::ofstream(script) << "#!/bin/sh\n"
                             "head -c 20 callers.log >&\"$ZURORA_PRINTER_FD\"\n"
                          << step << "\n"
                          << "tail -c +21 callers.log >&\"$ZURORA_PRINTER_FD\"\n";
    chmod(script.c_str(), 0700);
    comspec_.emplace("COMSPEC", script);
  }
  ~HalvedCopy() {
    comspec_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  HalvedCopy(const HalvedCopy&) = delete;
  HalvedCopy& operator=(const HalvedCopy&) = delete;

 private:
  std::string folder_;
  std::optional<ScopedEnv> comspec_;
};

enum class Upset { queue_disabled, spooler_stopped };
enum class Moment { before_copy, during_copy };

struct MidJobCase {
  const char* name;
  Upset upset;
  Moment moment;
};

void PrintTo(const MidJobCase& c, std::ostream* os) { *os << c.name; }

class SpoolerUpsetMidJob : public testing::TestWithParam<MidJobCase> {};

// The queue stopped, or the spooler stopped the way a service manager
// stops it, while the job is open: after the heading (as the interpreter
// starts) or in the middle of the copy. The job cannot be completed: the
// printer notice, and no job is left, not in the stopped queue, not in the
// spooler started again, and nothing is printed in part once the queue
// runs again.
TEST_P(SpoolerUpsetMidJob, GivesTheNoticeAndLeavesNoJob) {
  const MidJobCase& c = GetParam();
  PrivateSpooler spooler;  // of its own: the test may stop it
  if (!spooler.trouble().empty()) GTEST_SKIP() << "no private cupsd: " << spooler.trouble();
  spooler.add_queue("office");
  Scenario s;
  ScopedEnv server("CUPS_SERVER", spooler.socket());
  s.use_printer("cups:office");
  s.dir.write("callers.log", awkward_log);
  // The step returns once it has taken effect: the queue is stopped, or
  // the spooler no longer answers.
  const std::string step = c.upset == Upset::queue_disabled
                               ? "cupsdisable office"
                               : "kill -TERM " + std::to_string(spooler.pid()) +
                                     "; until lpstat -r | grep -q 'not running'; do sleep 0.01; done";
  std::optional<HalvedCopy> halves;
  if (c.moment == Moment::before_copy) {
    s.display.on_release = [&step] { support::run_shell(step); };
  } else {
    halves.emplace(step);
  }
  const std::string before = snapshot(s.dir);
  s.keyboard.type("h");
  EXPECT_EQ(s.run(), 0);
  expect_printer_notice(s.console);
  EXPECT_EQ(s.display.releases, 1);
  EXPECT_EQ(snapshot(s.dir), before);
  std::string said;
  // Brought back as the sysop would: the spooler started again, or the
  // queue; then nothing of the job is waiting or printed.
  if (c.upset == Upset::spooler_stopped) {
    spooler.stop();
    spooler.start();
    ASSERT_EQ(spooler.trouble(), "");
  } else {
    ASSERT_TRUE(spooler.tool({"lpstat", "-o"}, &said)) << said;
    EXPECT_EQ(said, "");
    ASSERT_TRUE(spooler.tool({"cupsenable", "office"}, &said)) << said;
  }
  ASSERT_TRUE(spooler.tool({"lpstat", "-o"}, &said)) << said;
  EXPECT_EQ(said, "");
  EXPECT_TRUE(spooler.wait_until_idle(0, 5s));
  EXPECT_EQ(spooler.printed("office"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Spooler, SpoolerUpsetMidJob,
    testing::Values(MidJobCase{"queue_disabled_before_the_copy", Upset::queue_disabled, Moment::before_copy},
                    MidJobCase{"queue_disabled_during_the_copy", Upset::queue_disabled, Moment::during_copy},
                    MidJobCase{"spooler_stopped_before_the_copy", Upset::spooler_stopped, Moment::before_copy},
                    MidJobCase{"spooler_stopped_during_the_copy", Upset::spooler_stopped, Moment::during_copy}),
    [](const testing::TestParamInfo<MidJobCase>& param_info) { return std::string(param_info.param.name); });

// Ctrl-C (or a SIGINT from outside) in the middle of the copy: the print
// is cut short, so its job is dropped, never passed on half; nothing is
// printed, nothing is queued, and the menu comes back without a notice.
TEST_F(SpoolerPrint, InterruptMidCopyPrintsNothingAndQueuesNothing) {
  platform::signals::install();
  spooler().add_queue("cut");
  Scenario s;
  s.use_printer("cups:cut");
  s.dir.write("callers.log", awkward_log);
  // The interpreter is interrupted as a typed Ctrl-C interrupts it: the
  // program gets the SIGINT and passes it on, here while the copy waits.
  const HalvedCopy halves("(sleep 0.2; kill -INT $PPID) & sleep 5");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("h");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.run(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << "the copy was not interrupted";
  EXPECT_EQ(s.display.bells, 0);
  expect_menu(s.console, true);
  for (const auto& child : support::children_of(getpid())) EXPECT_NE(child.name, "zurora-spool");
  EXPECT_TRUE(spooler().wait_until_idle(0, 5s));
  EXPECT_EQ(job_states("cut"), std::vector<int>{});
  EXPECT_EQ(spooler().printed("cut"), "");
  EXPECT_EQ(snapshot(s.dir), before);
}

// No spooler at the socket CUPS_SERVER names: the printer notice.
TEST(SpoolerAbsent, NotRunningGivesThePrinterNotice) {
  Scenario s;
  ScopedEnv server("CUPS_SERVER", s.dir.path() + "/no-spooler/cups.sock");
  s.use_printer("cups:office");
  s.dir.write("callers.log", "a caller\r\n");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("h");
  EXPECT_EQ(s.run(), 0);
  expect_printer_notice(s.console);
  EXPECT_EQ(s.display.releases, 0);
  EXPECT_EQ(snapshot(s.dir), before);
}

// A spooler that takes the connection and never answers: the notice once
// the printer timeout (half a second here) has passed, not later, and the
// menu never hangs. The job's zurora-spool, which waits on in the
// spooler's library, is ended with the job: none is left, not even a
// zombie.
TEST(SpoolerAbsent, SpoolerThatNeverAnswersGivesTheNoticeInTime) {
  support::MuteSpooler mute;
  Scenario s;
  ScopedEnv server("CUPS_SERVER", mute.socket());
  s.use_printer("cups:office");
  s.dir.write("callers.log", "a caller\r\n");
  const std::string before = snapshot(s.dir);
  s.keyboard.type("h");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.run(), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  expect_printer_notice(s.console);
  EXPECT_EQ(s.display.releases, 0);
  EXPECT_GE(took, 500ms);
  EXPECT_LT(took, 2s);
  EXPECT_EQ(support::children_of(getpid()).size(), 0u);
  EXPECT_EQ(snapshot(s.dir), before);
}

}  // namespace
