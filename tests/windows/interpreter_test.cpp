// Starting the command interpreter on Windows: the program COMSPEC names,
// else the fallback; its command line; how the run went; what a start that
// fails returns; its standard handles and environment; the printer handed
// down only to a print command's copy; and that nothing it starts outlives
// the run.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "console/termination.h"
#include "windows/console_control.h"
#include "windows/fixtures.h"
#include "windows/owned_handle.h"
#include "windows/printer.h"
#include "windows/process_interpreter.h"

namespace {

using End = console::RunOutcome::End;
using platform::ProcessInterpreter;
using wintest::ScopedEnv;

// A printer channel whose lent handle is the write end of a pipe the test
// reads; it counts the loans and returns.
class PipeChannel : public platform::PrinterChannel {
 public:
  PipeChannel() {
    HANDLE read = nullptr, write = nullptr;
    CreatePipe(&read, &write, nullptr, 0x10000);
    read_.reset(read);
    write_.reset(write);
    SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  void open() override {}
  void write_byte(std::uint8_t) override {}
  void write_bytes(std::string_view) override {}
  HANDLE lend() override {
    ++lent;
    return write_.get();
  }
  void take_back() override {
    ++taken_back;
    write_.reset();
  }
  std::string take() {
    std::string out;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(read_.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
      out.append(buffer, got);
    return out;
  }
  int lent = 0, taken_back = 0;

 private:
  platform::OwnedHandle read_, write_;
};

class ProcessInterpreterTest : public ::testing::Test {
 protected:
  std::string record() const { return dir_.read("record"); }
  ProcessInterpreter interpreter() const {
    return ProcessInterpreter(fallback_, dir_.str("output"));
  }

  wintest::ScratchFolder dir_;
  ScopedEnv record_{"ZURORA_TEST_RECORD", dir_.str("record")};
  ScopedEnv comspec_{"COMSPEC", wintest::child_path()};
  // A fallback that is not the stand-in, so that which one ran shows.
  std::string fallback_ = wintest::cmd_path();
};

TEST_F(ProcessInterpreterTest, ComspecGetsSlashCAndTheLineAsItIs) {
  const console::RunOutcome outcome = interpreter().run("COPY  \"A B\" * %PATH% PRN:", false);
  EXPECT_EQ(outcome.end, End::completed);
  EXPECT_FALSE(outcome.bundled);
  EXPECT_EQ(record(), "line=\"" + wintest::child_path() +
                          "\" /C COPY  \"A B\" * %PATH% PRN:\nhandle=none\ninput=empty\n");
}

TEST_F(ProcessInterpreterTest, ExitStatusSaysWhetherTheRunCompleted) {
  const struct {
    const char* line;
    End end;
  } cases[] = {{"exit 0", End::completed},
               {"exit 1", End::failed},
               {"exit 3", End::failed},
               {"exit -1", End::failed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(interpreter().run(c.line, false).end, c.end);
  }
}

TEST_F(ProcessInterpreterTest, OutputGoesWhereTheProgramSaysAndInputIsNothing) {
  EXPECT_EQ(interpreter().run("say hello", false).end, End::completed);
  EXPECT_EQ(dir_.read("output"), "helloerr");
  EXPECT_NE(record().find("input=empty"), std::string::npos);
}

// Windows names the variable ComSpec, and its names hold regardless of
// case; only the name COMSPEC itself counts.
TEST_F(ProcessInterpreterTest, WithoutComspecTheBundledInterpreterRuns) {
  const ScopedEnv gone("COMSPEC", std::nullopt);
  const ScopedEnv other("COMSPECX", wintest::child_path());
  ProcessInterpreter with_child_fallback(wintest::child_path(), dir_.str("output"));
  const console::RunOutcome outcome = with_child_fallback.run("exit 0", false);
  EXPECT_EQ(outcome.end, End::completed);
  EXPECT_TRUE(outcome.bundled);
  EXPECT_NE(record().find("/C exit 0"), std::string::npos);
  EXPECT_EQ(platform::comspec_from_environment(), std::nullopt);
}

TEST_F(ProcessInterpreterTest, ComspecIsFoundWhateverTheCaseOfItsName) {
  const ScopedEnv gone("COMSPEC", std::nullopt);
  const ScopedEnv lower("comspec", "C:\\some\\interpreter.exe");
  EXPECT_EQ(platform::comspec_from_environment(), "C:\\some\\interpreter.exe");
}

TEST_F(ProcessInterpreterTest, TheBundledInterpreterIsKnownByItsFileUnderAnyName) {
  std::string other_spelling = wintest::child_path();
  for (char& c : other_spelling) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const ScopedEnv named("COMSPEC", other_spelling);
  ProcessInterpreter bundled(wintest::child_path(), dir_.str("output"));
  EXPECT_TRUE(bundled.run("exit 0", false).bundled);
}

// COMSPEC as Windows users write it: quoted (a folder with a blank in its
// name), or a bare name, looked for in the program's folder (the test
// binary's, where the stand-in child is built), then along PATH, never in
// the working directory.
TEST_F(ProcessInterpreterTest, ComspecQuotedOrBareStartsTheProgramItNames) {
  const std::filesystem::path child = wintest::child_path();
  const std::filesystem::path beside = child.parent_path();
  std::filesystem::create_directories(dir_.path() / "Program Files" / "X");
  std::filesystem::create_directories(dir_.path() / "bin");
  const std::filesystem::path quoted = dir_.path() / "Program Files" / "X" / "x.exe";
  const std::filesystem::path on_path = dir_.path() / "bin" / "path-child.exe";
  for (const auto& copy :
       {quoted, on_path, dir_.path() / "bin" / child.filename(), dir_.path() / "cwd-child.exe"})
    std::filesystem::copy_file(child, copy);
  const ScopedEnv path("PATH",
                       dir_.str("bin") + ";" + platform::environment_variable("PATH").value_or(""));
  const struct {
    std::string comspec;
    std::optional<std::filesystem::path> started;  // nullopt: none
  } cases[] = {
      {"\"" + quoted.string() + "\"", quoted},
      {child.filename().string(), beside / child.filename()},  // before the copy on PATH
      {child.stem().string(), beside / child.filename()},
      {"path-child.exe", on_path},
      {"\"path-child\"", on_path},
      {"cwd-child.exe", std::nullopt},
      {"no-such-child.exe", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comspec);
    std::filesystem::remove(dir_.path() / "record");
    const ScopedEnv named("COMSPEC", c.comspec);
    const console::RunOutcome outcome = interpreter().run("exit 0", false);
    if (!c.started) {
      EXPECT_EQ(outcome.end, End::not_started);
      EXPECT_EQ(outcome.error, ENOENT);
      EXPECT_FALSE(dir_.exists("record"));
      continue;
    }
    EXPECT_EQ(outcome.end, End::completed);
    std::string line = record();
    line = line.substr(0, line.find('\n'));
    // The folder as the search spells it; the case of a name may differ.
    EXPECT_TRUE(platform::same_file(line.substr(6, line.find('"', 6) - 6), c.started->string()))
        << line;
    EXPECT_TRUE(line.ends_with("\" /C exit 0")) << line;
  }
}

TEST_F(ProcessInterpreterTest, StartThatFailsRunsNothing) {
  dir_.write("not-a-program.exe", "just text\r\n");
  dir_.write("output", "");  // the interpreter's output, opened before the start
  const std::string cases[] = {dir_.str("missing.exe"), dir_.str("not-a-program.exe"), dir_.str()};
  for (const auto& comspec : cases) {
    SCOPED_TRACE(comspec);
    const ScopedEnv named("COMSPEC", comspec);
    const auto before = dir_.files();
    const console::RunOutcome outcome = interpreter().run("exit 0", false);
    EXPECT_EQ(outcome.end, End::not_started);
    EXPECT_EQ(outcome.error, ENOENT);
    EXPECT_EQ(dir_.files(), before);
  }
}

TEST_F(ProcessInterpreterTest, NothingItStartedOutlivesTheRun) {
  EXPECT_EQ(interpreter().run("spawn", false).end, End::completed);
  const std::string text = record();
  const auto at = text.find("spawned=");
  ASSERT_NE(at, std::string::npos) << text;
  const DWORD pid = static_cast<DWORD>(std::stoul(text.substr(at + 8)));
  const platform::OwnedHandle left(OpenProcess(SYNCHRONIZE, FALSE, pid));
  // Gone, or ended and not yet forgotten.
  if (left) {
    EXPECT_EQ(WaitForSingleObject(left.get(), 0), WAIT_OBJECT_0);
  }
}

// A close of the console during the run: the program ends at once, and the
// interpreter with it.
TEST_F(ProcessInterpreterTest, ACloseDuringTheRunEndsTheInterpreterWithTheProgram) {
  platform::control::install();
  std::thread close_event([this] {
    for (int i = 0; i < 200 && record().find("pid=") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    console::request_termination();
    SetEvent(platform::control::wake_event());
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(interpreter().run("wait", false), console::Terminated);
  close_event.join();
  console::withdraw_termination();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  const std::string text = record();
  const auto at = text.find("pid=");
  ASSERT_NE(at, std::string::npos) << text;
  const platform::OwnedHandle left(
      OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(text.substr(at + 4)))));
  if (left) {
    EXPECT_EQ(WaitForSingleObject(left.get(), 0), WAIT_OBJECT_0);
  }
}

// In a console of its own, as the program runs it: a run given a Ctrl-C,
// or one that ended with the status a Ctrl-C gives, was interrupted; runs
// that ended by themselves, well or not, were not.
TEST_F(ProcessInterpreterTest, ARunGivenACtrlCIsInterrupted) {
  const std::wstring child = std::filesystem::path(wintest::child_path()).wstring();
  ASSERT_EQ(wintest::run_in_pseudo_console(L"\"" + child + L"\" interrupt \"" +
                                           (dir_.path() / "runs").wstring() + L"\""),
            0u);
  EXPECT_EQ(dir_.read("runs"),
            "ctrlc: interrupted\n"
            "ended by ctrl-c: interrupted\n"
            "exit 0: not interrupted\n"
            "exit 3: not interrupted\n");
}

TEST_F(ProcessInterpreterTest, OnlyAPrintCommandsCopyGetsThePrinter) {
  // A value from outside never reaches the interpreter.
  const ScopedEnv stray(platform::printer_handle_variable, "1234");
  PipeChannel printer;
  ProcessInterpreter run = interpreter();
  run.set_printer(&printer);
  EXPECT_EQ(run.run("exit 0", false).end, End::completed);
  EXPECT_NE(record().find("handle=none"), std::string::npos);
  EXPECT_EQ(printer.lent, 0);
  EXPECT_EQ(run.run("print the log", true).end, End::completed);
  EXPECT_EQ(printer.lent, 1);
  EXPECT_EQ(printer.taken_back, 1);
  EXPECT_EQ(printer.take(), "the log");
}

}  // namespace
