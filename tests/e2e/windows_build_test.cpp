// The Windows build under wine, in tmux at 80x25 beside the Linux build on
// the same board: the menu's cells, a view of the callers log after wine's
// own cmd.exe cleared the console, its pages and the erase questions, the
// erase, a print through LPT1 and the exit. Skipped when the Windows build
// (cmake --workflow --preset windows) or wine is not there.
//
// Wine's console draws a cell of attribute 7 on 0 in the terminal's own
// colours, so the pane shows the terminal's default there where the Linux
// build writes grey on black: such cells count as 7 on 0. The console's
// cells cannot blink, so blinking is not compared (the Linux build's X
// blinks; wine's shows it steady).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scenario/log_fixtures.h"
#include "support/board.h"
#include "support/posix/pty_printer.h"
#include "support/posix/tmux.h"

namespace {

using namespace std::chrono_literals;
using support::shell_quote;
using support::TermCell;
using Cells = std::vector<std::vector<TermCell>>;

const std::string windows_program = std::string(ZURORA_WINDOWS_BUILD_DIR) + "/zurora.exe";
const std::string wine_run = std::string(ZURORA_SOURCE_DIR) + "/scripts/wine-run.sh";
const std::string menu_title = "R U R A Z A D I  L O G S  M E N U";
// Wine's own command interpreter, as the Windows build finds it in COMSPEC.
const std::string wine_cmd = "C:\\windows\\system32\\cmd.exe";

// A wine prefix of these tests' own, since one of them links its LPT1.
std::string wine_prefix() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::string base = cache ? cache : home ? std::string(home) + "/.cache" : "/tmp";
  return base + "/zurora-wine-e2e";
}

// The cell as the Linux build would have written it: the terminal's own
// colours are wine's 7 on 0.
TermCell as_written(TermCell cell) {
  if (cell.fg < 0) cell.fg = 7;
  if (cell.bg < 0) cell.bg = 0;
  return cell;
}

// Where the Windows build's pane differs from the Linux build's in rows
// `first` to `last`: glyph and background of every cell, foreground of
// every cell that is not blank; the clock's twelve cells of row 1 aside.
// One line per difference, the first few; empty when equal.
std::string differences(const Cells& linux_cells, const Cells& windows_cells, int first = 1, int last = 25) {
  std::ostringstream out;
  int found = 0;
  for (int r = first - 1; r < last; ++r) {
    for (int c = r != 0 ? 0 : 12; c < 80; ++c) {
      const TermCell a = as_written(linux_cells.at(r).at(c));
      const TermCell b = as_written(windows_cells.at(r).at(c));
      if (a.ch == b.ch && a.bg == b.bg && (a.ch == ' ' || a.fg == b.fg)) continue;
      if (++found <= 5)
        out << "row " << r + 1 << ", column " << c + 1 << ": Linux U+" << std::hex << static_cast<int>(a.ch)
            << std::dec << " " << a.fg << " on " << a.bg << ", Windows U+" << std::hex << static_cast<int>(b.ch)
            << std::dec << " " << b.fg << " on " << b.bg << "\n";
    }
  }
  if (found > 5) out << "and " << found - 5 << " more\n";
  return out.str();
}

// The board, copied twice from the demo: one for each build.
class WindowsBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(windows_program))
      GTEST_SKIP() << "no Windows build at " << windows_program << " (cmake --workflow --preset windows)";
    if (support::run_shell("command -v wine64 || ls /usr/lib/wine/wine64 2>/dev/null").empty())
      GTEST_SKIP() << "no wine64 (Debian package wine64)";
    linux_board_.copy_demo();
    windows_board_.copy_demo();
    // The prefix is made once, before the first program's clock starts.
    support::run_shell("ZURORA_WINEPREFIX=" + shell_quote(wine_prefix()) + " " + shell_quote(wine_run) +
                       " cmd /c exit >/dev/null 2>&1");
  }

  // The Linux build in tmux on its board, with its bundled interpreter.
  std::unique_ptr<support::TmuxSession> start_linux(const std::string& printer = "/dev/null") {
    return std::make_unique<support::TmuxSession>(
        "env -u COMSPEC ZURORA_PRINTER=" + shell_quote(printer) + " " + shell_quote(ZURORA_PATH) +
            "; echo status=$? > status; sleep 30",
        linux_board_.path());
  }

  // The Windows build under wine on its board, wine's cmd.exe its COMSPEC
  // and LPT1 its printer.
  std::unique_ptr<support::TmuxSession> start_windows() {
    return std::make_unique<support::TmuxSession>(
        "env -u ZURORA_PRINTER -u ZURORA_DRIVES ZURORA_WINEPREFIX=" + shell_quote(wine_prefix()) +
            " COMSPEC=" + shell_quote(wine_cmd) + " " + shell_quote(wine_run) + " " +
            shell_quote(windows_program) + "; echo status=$? > status; sleep 30",
        windows_board_.path());
  }

  // Both panes show `text`, and then the same cells.
  void expect_same_screen(support::TmuxSession& linux_pane, support::TmuxSession& windows_pane,
                          const std::string& text) {
    ASSERT_TRUE(linux_pane.wait_for(text, 10s)) << linux_pane.capture();
    ASSERT_TRUE(windows_pane.wait_for(text, 20s)) << windows_pane.capture();
    // A frame may still be on its way after the text.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(differences(linux_pane.cells(), windows_pane.cells()), "")
        << "Linux:\n" << linux_pane.capture() << "Windows:\n" << windows_pane.capture();
  }

  // Keys to both.
  static void send_keys(support::TmuxSession& linux_pane, support::TmuxSession& windows_pane,
                        const std::string& keys) {
    linux_pane.send_keys(keys);
    windows_pane.send_keys(keys);
  }

  support::ScratchDir linux_board_;
  support::ScratchDir windows_board_;
};

// The menu's 2,000 cells, the clock's aside.
TEST_F(WindowsBuild, MenuCellsEqualTheLinuxBuilds) {
  auto linux_pane = start_linux();
  auto windows_pane = start_windows();
  expect_same_screen(*linux_pane, *windows_pane, "MAILERS LOG");
  // The clock's cells hold a time of day, " 9:30:00 AM ", in blue on black.
  const std::string clock = windows_pane->capture().substr(0, 12);
  EXPECT_TRUE(clock.substr(9, 3) == "AM " || clock.substr(9, 3) == "PM ") << clock;
  const Cells cells = windows_pane->cells();
  for (int c = 1; c < 11; ++c) EXPECT_EQ(as_written(cells[0][c]).fg, 4) << "column " << c + 1;
}

// D: cmd.exe's "cls", then the callers log page by page as on Linux, the
// two questions; "n" at the second keeps the board as it was, a second
// view and "y" erases the log and nothing else.
TEST_F(WindowsBuild, CallersLogAfterCmdClsPagesAndErasesOnY) {
  const std::string before = log_fixtures::snapshot(windows_board_);
  auto linux_pane = start_linux();
  auto windows_pane = start_windows();
  ASSERT_TRUE(windows_pane->wait_for(menu_title, 20s)) << windows_pane->capture();
  ASSERT_TRUE(linux_pane->wait_for(menu_title, 10s)) << linux_pane->capture();

  // The demo's callers log has 44 lines: two pages of 22.
  send_keys(*linux_pane, *windows_pane, "d");
  // Nothing of the menu is left: cmd.exe cleared the console first.
  expect_same_screen(*linux_pane, *windows_pane, "Beth Clark");
  EXPECT_EQ(windows_pane->capture().find(menu_title), std::string::npos);
  send_keys(*linux_pane, *windows_pane, "Enter");
  expect_same_screen(*linux_pane, *windows_pane, "Tom Brown");
  send_keys(*linux_pane, *windows_pane, "Enter");
  expect_same_screen(*linux_pane, *windows_pane, "Do you wish to Erase callers.log");
  send_keys(*linux_pane, *windows_pane, "yes Enter");
  expect_same_screen(*linux_pane, *windows_pane, "Are you sure you wanna erase it?");
  send_keys(*linux_pane, *windows_pane, "n Enter");
  ASSERT_TRUE(windows_pane->wait_for("MAILERS LOG", 20s)) << windows_pane->capture();
  EXPECT_EQ(log_fixtures::snapshot(windows_board_), before);

  windows_pane->send_keys("D");
  ASSERT_TRUE(windows_pane->wait_for("Beth Clark", 20s)) << windows_pane->capture();
  windows_pane->send_keys("Enter");
  ASSERT_TRUE(windows_pane->wait_for("Tom Brown", 10s)) << windows_pane->capture();
  windows_pane->send_keys("Enter");
  ASSERT_TRUE(windows_pane->wait_for("Do you wish to Erase callers.log", 10s)) << windows_pane->capture();
  windows_pane->send_keys("y Enter");
  ASSERT_TRUE(windows_pane->wait_for("Are you sure you wanna erase it?", 10s)) << windows_pane->capture();
  windows_pane->send_keys("y Enter");
  ASSERT_TRUE(windows_pane->wait_for("MAILERS LOG", 20s)) << windows_pane->capture();
  EXPECT_FALSE(windows_board_.exists("callers.log"));
  support::ScratchDir expected;
  expected.copy_demo();
  std::filesystem::remove(expected.path() + "/callers.log");
  EXPECT_EQ(log_fixtures::snapshot(windows_board_), log_fixtures::snapshot(expected));
}

// H: the heading and the log reach LPT1 (linked to a pseudo-terminal the
// test reads) byte for byte as the Linux build sends them to its printer.
TEST_F(WindowsBuild, PrintsTheCallersLogThroughLpt1AsOnLinux) {
  support::PtyPrinter linux_printer;
  support::PtyPrinter windows_printer;
  windows_printer.make_raw();  // wine writes to it as it is
  const std::string lpt1 = wine_prefix() + "/dosdevices/lpt1";
  std::filesystem::remove(lpt1);
  std::filesystem::create_symlink(windows_printer.path(), lpt1);
  struct Unlink {
    std::string path;
    ~Unlink() { std::filesystem::remove(path); }
  } unlink_lpt1{lpt1};
  const std::string before = log_fixtures::snapshot(windows_board_);

  auto linux_pane = start_linux(linux_printer.path());
  auto windows_pane = start_windows();
  ASSERT_TRUE(windows_pane->wait_for(menu_title, 20s)) << windows_pane->capture();
  ASSERT_TRUE(linux_pane->wait_for(menu_title, 10s)) << linux_pane->capture();
  send_keys(*linux_pane, *windows_pane, "h");
  // Back at the menu once the job is done.
  std::this_thread::sleep_for(1s);
  expect_same_screen(*linux_pane, *windows_pane, "MAILERS LOG");
  std::this_thread::sleep_for(300ms);
  const std::string printed = windows_printer.take();
  const std::string rule(58, '-');
  EXPECT_EQ(printed, rule + "\r\n\r\n     P R I N T  O U T  O F  C A L L E R S  L O G\r\n\r\n" + rule + "\r\n\r\n" +
                         windows_board_.read("callers.log"));
  EXPECT_EQ(printed, linux_printer.take());
  EXPECT_EQ(log_fixtures::snapshot(windows_board_), before);
}

// X: the banner, as on Linux, and the program ends with status 0.
TEST_F(WindowsBuild, ExitLeavesThroughTheBannerWithStatusZero) {
  const std::string before = log_fixtures::snapshot(windows_board_);
  auto linux_pane = start_linux();
  auto windows_pane = start_windows();
  ASSERT_TRUE(windows_pane->wait_for(menu_title, 20s)) << windows_pane->capture();
  ASSERT_TRUE(linux_pane->wait_for(menu_title, 10s)) << linux_pane->capture();
  send_keys(*linux_pane, *windows_pane, "x");
  ASSERT_TRUE(windows_board_.wait_for("status", 20s)) << windows_pane->capture();
  ASSERT_TRUE(linux_board_.wait_for("status", 10s)) << linux_pane->capture();
  EXPECT_EQ(windows_board_.read("status"), "status=0\n");
  std::filesystem::remove(windows_board_.path() + "/status");
  EXPECT_EQ(log_fixtures::snapshot(windows_board_), before);
  // The banner's four rows; below them each shell's own lines follow.
  ASSERT_TRUE(windows_pane->wait_for("= Thank you for using Quorvane Logs =")) << windows_pane->capture();
  EXPECT_EQ(differences(linux_pane->cells(), windows_pane->cells(), 5, 8), "")
      << "Linux:\n" << linux_pane->capture() << "Windows:\n" << windows_pane->capture();
}

// --help and --version answer with status 0 as on Linux, before anything
// is drawn; a ZURORA_CONSOLE that is neither vt nor cells stops the start
// with one line (an empty one is unset).
TEST_F(WindowsBuild, HelpVersionAndAConsoleSettingItDoesNotTake) {
  const std::string before = log_fixtures::snapshot(windows_board_);
  const std::string run =
      "cd " + shell_quote(windows_board_.path()) +
      " && env -u ZURORA_DRIVES ZURORA_WINEPREFIX=" + shell_quote(wine_prefix()) + " ";
  const std::string program = shell_quote(wine_run) + " " + shell_quote(windows_program);
  int status = -1;
  EXPECT_EQ(support::run_shell(run + program + " 3 --version < /dev/null", &status),
            "zurora 1.06\r\n");
  EXPECT_EQ(status, 0);
  const std::string usage = support::run_shell(run + program + " --help < /dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(usage.rfind("Usage: zurora [--help | --version]\r\n", 0), 0u) << usage;
  for (const char* named : {"ZURORA_PRINTER", "ZURORA_CONSOLE", "COMSPEC", "README-windows.txt"})
    EXPECT_NE(usage.find(named), std::string::npos) << named;
  EXPECT_EQ(
      support::run_shell(run + "ZURORA_CONSOLE=bogus " + program + " < /dev/null 2>&1", &status),
      "zurora: ZURORA_CONSOLE: \"bogus\": it takes vt or cells; unset it for the default\r\n");
  EXPECT_EQ(status, 1);
  const std::string started =
      support::run_shell(run + "ZURORA_CONSOLE= " + program + " < /dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(started.find(menu_title), std::string::npos) << started;
  EXPECT_EQ(log_fixtures::snapshot(windows_board_), before);
}

}  // namespace
