// Fixtures shared by the scenario tests of the log commands: numbered log
// texts, a snapshot of the board's files to show that a command lost
// nothing, and the two failure notices and the menu as the screen shows
// them. Rows and columns count from 1.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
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
  namespace fs = std::filesystem;
  std::string out;
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    const fs::file_status status = fs::symlink_status(path);
    const std::string name = fs::relative(path, dir.path()).generic_string();
    out += name;
    out += status.type() == fs::file_type::directory ? " dir " : " file ";
    out += std::to_string(static_cast<unsigned>(status.permissions() & fs::perms::mask)) + "\n";
    if (status.type() == fs::file_type::regular) {
      out += dir.read(name);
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

}  // namespace log_fixtures
