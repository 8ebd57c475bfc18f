// The bundled interpreter on Windows as the program runs it:
// "zurora-cmd.exe" /C <line> in the board's folder, printing on the file
// ZURORA_PRINTER names or through the channel handed down; and its CLS, in
// a console of its own, both ways the program draws.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "windows/fixtures.h"
#include "windows/owned_handle.h"
#include "windows/printer.h"

namespace {

using platform::OwnedHandle;
using wintest::ScopedEnv;

struct Result {
  DWORD status = 99;
  std::string out, err;
};

class ZuroraCmdTest : public ::testing::Test {
 protected:
  // Runs zurora-cmd.exe with this command line after its name.
  Result run(const std::string& arguments, HANDLE inherit = nullptr) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    // Files of each run's own.
    const std::string out_name = "stdout-" + std::to_string(++runs_),
                      err_name = "stderr-" + std::to_string(runs_);
    const auto create = [&](const std::string& name) {
      return OwnedHandle(CreateFileW((root_.path() / name).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     &inheritable, CREATE_NEW, 0, nullptr));
    };
    OwnedHandle out = create(out_name), err = create(err_name);
    OwnedHandle in(CreateFileW(L"NUL", GENERIC_READ, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    if (inherit != nullptr) SetHandleInformation(inherit, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    const std::wstring program = std::filesystem::path(wintest::cmd_path()).wstring();
    std::wstring line = L"\"" + program + L"\" " + std::filesystem::path(arguments).wstring();
    PROCESS_INFORMATION started{};
    Result result;
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, board_.path().c_str(), &startup, &started))
      return result;
    const OwnedHandle process(started.hProcess), thread(started.hThread);
    WaitForSingleObject(process.get(), 20000);
    GetExitCodeProcess(process.get(), &result.status);
    out.reset();
    err.reset();
    result.out = root_.read(out_name);
    result.err = root_.read(err_name);
    return result;
  }

  int runs_ = 0;
  wintest::ScratchFolder root_;
  wintest::ScratchFolder board_;
  ScopedEnv printer_{"ZURORA_PRINTER",
                     board_.str("..\\" + board_.path().filename().string() + ".prn")};
  ScopedEnv no_handle_{platform::printer_handle_variable, std::nullopt};
  std::string printer_file() const { return board_.path().string() + ".prn"; }
};

std::string awkward_bytes() {
  // Line ends of every kind, NUL, Ctrl-Z in the middle and every byte value.
  std::string bytes =
      std::string("First line\r\nLF only\nCR only\rNUL\0inside\x1a after Ctrl-Z\r\n", 48);
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes + "no line end";
}

TEST_F(ZuroraCmdTest, CopySendsTheFileUnchanged) {
  const std::string bytes = awkward_bytes();
  board_.write("CALLERS.LOG", bytes);
  const auto before = board_.files();
  for (const char* line :
       {"/C COPY CALLERS.LOG PRN:", "/c copy callers.log lpt1", "/C  Copy Callers.Log  prn"}) {
    SCOPED_TRACE(line);
    wintest::write_file(printer_file(), "");
    const Result result = run(line);
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_EQ(result.out, "        1 file(s) copied\r\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(wintest::read_file(printer_file()), bytes);
  }
  EXPECT_EQ(board_.files(), before);
  std::filesystem::remove(printer_file());
}

TEST_F(ZuroraCmdTest, FailuresGiveOneLineAndTouchNoFile) {
  board_.write("callers.log", "the log\r\n");
  std::filesystem::create_directory(board_.path() / "folder");
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"/C COPY QVPURGED.USR PRN:", "File not found - QVPURGED.USR\r\n"},
      {"/C COPY FOLDER PRN:", "Access denied - FOLDER\r\n"},
      {"/C COPY NUL PRN:", "Access denied - NUL\r\n"},
      {"/C COPY CALLERS.LOG PRN:",
       "Device unavailable error writing device PRN\r\n"},  // no printer file
      {"/C DEL CALLERS.LOG", "Bad command or file name\r\n"},
      {"/C COPY CALLERS.LOG NEW.LOG", "Cannot copy to NEW.LOG\r\n"},
      {"/C COPY CALL|ERS.LOG PRN:", "Invalid file name - CALL|ERS.LOG\r\n"},
      {"DEL CALLERS.LOG", "Usage: zurora-cmd /C <command line>\r\n"},
  };
  const auto before = board_.files();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Result result = run(c.line);
    // A copy the printer stopped is status 2: the program learns that the
    // print is not whole.
    const bool printer_failed = c.message.find("writing device") != std::string::npos;
    EXPECT_EQ(result.status, printer_failed ? 2u : 1u);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(board_.files(), before);
  EXPECT_FALSE(std::filesystem::exists(printer_file()));
}

// The drive map is Linux's: on Windows it is refused with one line.
TEST_F(ZuroraCmdTest, ADriveMapIsRefused) {
  board_.write("callers.log", "the log\r\n");
  const ScopedEnv drives("ZURORA_DRIVES", "D=/srv");
  const Result result = run("/C COPY CALLERS.LOG PRN:");
  EXPECT_EQ(result.status, 1u);
  EXPECT_EQ(result.err,
            "zurora-cmd: ZURORA_DRIVES is not used on Windows, where the drive letters are the "
            "system's own; unset it\r\n");
  EXPECT_FALSE(std::filesystem::exists(printer_file()));
}

// The job's pipe handed down: the copy goes there, not to ZURORA_PRINTER.
TEST_F(ZuroraCmdTest, TheHandedChannelGetsTheCopy) {
  board_.write("callers.log", awkward_bytes());
  wintest::write_file(printer_file(), "");
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0x10000));
  OwnedHandle reader(read), writer(write);
  std::string got;
  std::thread drain([&] {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(reader.get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
      got.append(buffer, n);
  });
  Result result;
  {
    const ScopedEnv handed(platform::printer_handle_variable,
                           std::to_string(reinterpret_cast<std::uintptr_t>(writer.get())));
    result = run("/C COPY CALLERS.LOG PRN:", writer.get());
  }
  writer.reset();
  drain.join();
  EXPECT_EQ(result.status, 0u) << result.err;
  EXPECT_EQ(got, awkward_bytes());
  EXPECT_EQ(wintest::read_file(printer_file()), "");
  std::filesystem::remove(printer_file());
}

// CLS in a console of its own (a pseudo console, which wine has too): the
// window full of coloured text before, every cell a blank in grey on black
// after, the cursor at row 1, column 1; by the cells, as the program draws
// under wine unless told otherwise. (Wine's console takes the virtual
// terminal mode but shows its sequences as text, so that way cannot be
// checked here.)
TEST_F(ZuroraCmdTest, ClsClearsTheConsoleToGreyOnBlackAndHomesTheCursor) {
  for (const std::optional<std::string>& way :
       {std::optional<std::string>("cells"), std::optional<std::string>()}) {
    SCOPED_TRACE(way.value_or("(not set)"));
    const ScopedEnv console("ZURORA_CONSOLE", way);
    const std::wstring child = std::filesystem::path(wintest::child_path()).wstring();
    const std::wstring report = (root_.path() / "cls-report").wstring();
    ASSERT_EQ(wintest::run_in_pseudo_console(L"\"" + child + L"\" clscheck \"" +
                                             std::filesystem::path(wintest::cmd_path()).wstring() +
                                             L"\" \"" + report + L"\""),
              0u);
    EXPECT_EQ(root_.read("cls-report"), "status=0\nleft=0\ncursor=1,1\n");
  }
}

}  // namespace
