// Fixtures shared by the scenario tests of the log commands: numbered log
// texts, a snapshot of the board's files to show that a command lost
// nothing, the two failure notices and the menu as the screen shows them,
// and a board whose key script can also act on the file system at a set
// moment (another program touching the board while a prompt waits).
//
// Screen checks take the Console, so they serve both the ordinary
// support::Scenario and the ActionBoard below. Rows and columns count from 1.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "menu/command_loop.h"
#include "menu/program.h"
#include "platform/printer_device.h"
#include "platform/spawn_interpreter.h"
#include "support/board.h"
#include "support/fake_platform.h"

namespace log_fixtures {

using namespace std::chrono_literals;
using support::color_runs;

// "line 1" ... the text of log line n.
inline std::string line_text(int n) { return "line " + std::to_string(n); }

// A log of `count` numbered lines, each ended by `line_end`.
inline std::string numbered_log(int count, std::string_view line_end = "\r\n") {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    text += line_text(n);
    text += line_end;
  }
  return text;
}

// A row of the model as UTF-8, trailing blanks removed.
inline std::string row_of(const console::Console& console, int row) {
  return support::trim_right(console.screen().row_text(row));
}

// What the board directory holds: every name, its kind, its permission bits
// and, for files, the bytes. Equal snapshots mean nothing was lost or added.
inline std::string snapshot(const support::ScratchDir& dir) {
  std::string out;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    struct stat info {};
    lstat(path.c_str(), &info);
    out += std::filesystem::relative(path, dir.path()).string();
    out += S_ISDIR(info.st_mode) ? " dir " : " file ";
    out += std::to_string(info.st_mode & 07777) + "\n";
    if (S_ISREG(info.st_mode)) {
      out += dir.read(std::filesystem::relative(path, dir.path()).string());
      out += "\n--\n";
    }
  }
  return out;
}

// The file notice on a screen the notice cleared in 1 on 0.
inline void expect_file_notice(const console::Console& console) {
  for (int r = 1; r <= 25; ++r) {
    if (r == 12 || r == 13) continue;
    EXPECT_EQ(row_of(console, r), "") << "row " << r;
    EXPECT_EQ(console.screen().row_colors(r), color_runs({{80, "10"}})) << "row " << r;
  }
  EXPECT_EQ(row_of(console, 12), std::string(28, ' ') + "= File not found =");
  EXPECT_EQ(console.screen().row_colors(12),
            color_runs({{28, "10"}, {2, "20"}, {14, "40"}, {2, "20"}, {34, "10"}}));
  // The line after it is one blank, written in green.
  EXPECT_EQ(row_of(console, 13), "");
  EXPECT_EQ(console.screen().row_colors(13), color_runs({{1, "20"}, {79, "10"}}));
  EXPECT_EQ(console.cursor_row(), 14);
  EXPECT_EQ(console.cursor_column(), 1);
}

// The printer notice, with the seven letters of PRINTER each in its colour.
inline void expect_printer_notice(const console::Console& console) {
  for (int r = 1; r <= 25; ++r) {
    if (r == 12) continue;
    EXPECT_EQ(row_of(console, r), "") << "row " << r;
    EXPECT_EQ(console.screen().row_colors(r), color_runs({{80, "10"}})) << "row " << r;
  }
  EXPECT_EQ(row_of(console, 12), std::string(26, ' ') + "= Is the PRINTER ON? =");
  EXPECT_EQ(console.screen().row_colors(12),
            color_runs({{26, "10"}, {2, "20"}, {7, "40"}, {1, "90"}, {1, "10"}, {1, "30"}, {1, "50"},
                        {1, "60"}, {1, "70"}, {1, "80"}, {4, "40"}, {2, "20"}, {32, "10"}}));
  EXPECT_EQ(console.cursor_row(), 14);
  EXPECT_EQ(console.cursor_column(), 1);
}

// The menu as start-up draws it, with the clock at 9:30:00.
inline const console::Screen& start_menu() {
  static const console::Screen screen = [] {
    support::Scenario fresh;
    fresh.run();
    return fresh.console.screen();
  }();
  return screen;
}

// The screen shows the menu (the clock's twelve cells aside, which show the
// time of the last drawing): every glyph and every colour that shows. The
// foreground of a blank cell does not show and is not compared.
inline void expect_menu(const console::Console& console, bool with_clock_cells = false) {
  const console::Screen& want = start_menu();
  const console::Screen& got = console.screen();
  for (int r = 1; r <= 25; ++r) {
    for (int c = with_clock_cells || r != 1 ? 1 : 13; c <= 80; ++c) {
      const console::Cell& a = want.at(r, c);
      const console::Cell& b = got.at(r, c);
      const bool same = a.ch == b.ch && a.bg == b.bg &&
                        (a.ch == ' ' || (a.fg == b.fg && a.blink == b.blink));
      if (!same) {
        ADD_FAILURE() << "the menu differs at row " << r << ", column " << c << ":\n" << got.dump();
        return;
      }
    }
  }
}

// A key script that can also act: an action set for a moment runs once the
// fake clock has reached it, right after the keys due then have arrived and
// before the program acts on them.
class ActionKeyboard : public console::Keyboard {
 public:
  ActionKeyboard(support::ScriptedKeyboard& script, support::FakeClocks& clocks)
      : script_(script), clocks_(clocks) {}

  bool is_stream() const override { return false; }
  void wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) override {
    script_.wait(queue, until);
    while (!actions_.empty() && actions_.front().first <= clocks_.monotonic()) {
      auto action = std::move(actions_.front().second);
      actions_.pop_front();
      action();
    }
  }
  void act_at(console::Nanos at, std::function<void()> action) { actions_.emplace_back(at, std::move(action)); }

 private:
  support::ScriptedKeyboard& script_;
  support::FakeClocks& clocks_;
  std::deque<std::pair<console::Nanos, std::function<void()>>> actions_;
};

// The whole program on the test platform, as support::Scenario, with the
// ActionKeyboard in front of the scripted keys. The printer is /dev/null.
class ActionBoard {
 public:
  ActionBoard() {
    char name[] = "/tmp/zurora-interpreter-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    output_path_ = name;
    interpreter_ = std::make_unique<platform::SpawnInterpreter>(ZURORA_CMD_PATH, output_path_);
    program_ = std::make_unique<menu::Program>(console, *interpreter_, printer_);
  }
  ~ActionBoard() {
    program_.reset();
    unlink(output_path_.c_str());
  }
  ActionBoard(const ActionBoard&) = delete;
  ActionBoard& operator=(const ActionBoard&) = delete;

  // Keys typed ahead: waiting from the start.
  void type(std::string_view bytes) { keys.type(bytes); }
  // Keys that arrive `after` the previous timed keys (or after now); the
  // action, if any, runs as they arrive, before the program reads them.
  void type_after(console::Nanos after, std::string_view bytes, std::function<void()> action = {}) {
    last_ = std::max(last_, clocks.monotonic()) + after;
    keys.type_after(after, bytes);
    if (action) keyboard.act_at(last_, std::move(action));
  }

  int run() { return menu::run(*program_); }
  menu::Program& program() { return *program_; }
  std::string row(int r) const { return row_of(console, r); }
  std::string colors(int r) const { return console.screen().row_colors(r); }

  support::FakeClocks clocks;
  support::ScriptedKeyboard keys{clocks};
  ActionKeyboard keyboard{keys, clocks};
  support::MemoryDisplay display;
  console::Console console{display, keyboard, clocks};
  support::ScratchDir dir;

 private:
  support::ScopedEnv comspec_{"COMSPEC", std::nullopt};
  support::ScopedEnv printer_env_{"ZURORA_PRINTER", std::string("/dev/null")};
  platform::LinuxPrinter printer_{"/dev/null", std::chrono::milliseconds(500)};
  std::string output_path_;
  console::Nanos last_{};
  std::unique_ptr<platform::SpawnInterpreter> interpreter_;
  std::unique_ptr<menu::Program> program_;
};

}  // namespace log_fixtures
