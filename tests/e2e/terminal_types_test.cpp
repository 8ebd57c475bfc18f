// The built program on other terminal types than tmux's own entry, its cells
// read back and compared with the same screens in plain tmux: inside GNU
// screen with its default settings (no background colour erase), with row 1
// the clock and the date alone at every tick; inside tmux with TERM set to
// xterm-256color (whose REP tmux 3.3 takes only for ASCII); and with TERM
// unset, empty, unknown or naming a bare entry. An entry that cannot place
// the cursor gets one line, and the terminal is left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/posix/terminfo_entries.h"
#include "support/posix/tmux.h"

namespace {

using namespace std::chrono_literals;
using support::run_shell;
using support::shell_quote;
using support::TermCell;

const std::string zurora = ZURORA_PATH;

void copy_demo(const support::ScratchDir& dir) {
  run_shell("cp " + shell_quote(std::string(ZURORA_SOURCE_DIR) + "/demo") + "/* " + shell_quote(dir.path()));
}

// zurora with `environment` before it, the terminal's settings and the
// status recorded, the pane kept open afterwards.
std::string wrapped(const std::string& environment) {
  return "stty -g > stty.before; " + environment + " " + shell_quote(zurora) +
         "; echo \"status=$?\" > status.tmp; stty -g > stty.after; mv status.tmp status; sleep 30";
}

// Where rows 2-25 of two panes differ (row 1 holds the ticking clock): the
// glyph and background of every cell, the foreground and blinking of every
// cell that is not blank.
std::string differences(const std::vector<std::vector<TermCell>>& want,
                        const std::vector<std::vector<TermCell>>& got) {
  std::string out;
  for (std::size_t r = 1; r < 25; ++r) {
    if (r >= want.size() || r >= got.size() || want[r].size() < 80 || got[r].size() < 80)
      return "row " + std::to_string(r + 1) + " is missing\n";
    for (std::size_t c = 0; c < 80; ++c) {
      const TermCell& a = want[r][c];
      const TermCell& b = got[r][c];
      const bool blank = a.ch == U' ';
      if (a.ch != b.ch || a.bg != b.bg || (!blank && (a.fg != b.fg || a.blink != b.blink))) {
        out += "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1) + ": U+" +
               std::to_string(static_cast<unsigned>(a.ch)) + " " + std::to_string(a.fg) + " on " +
               std::to_string(a.bg) + ", shows U+" + std::to_string(static_cast<unsigned>(b.ch)) + " " +
               std::to_string(b.fg) + " on " + std::to_string(b.bg) + "\n";
        if (out.size() > 600) return out;
      }
    }
  }
  return out;
}

// Waits until `pane` shows `text` and then the same cells as `reference`.
std::string wait_for_same(support::TmuxSession& reference, support::TmuxSession& pane, const std::string& text) {
  if (!reference.wait_for(text) || !pane.wait_for(text)) return "\"" + text + "\" did not appear\n" + pane.capture();
  std::string diff;
  for (int i = 0; i < 50; ++i) {
    diff = differences(reference.cells(), pane.cells());
    if (diff.empty()) return diff;
    std::this_thread::sleep_for(20ms);
  }
  return diff;
}

// Row 1 of the pane, sampled over `span`: each time, the clock and the date
// alone, in their columns; the samples that are not.
std::string row_1_not_clock_and_date(support::TmuxSession& pane, std::chrono::milliseconds span) {
  static const std::regex clock_and_date(
      "[ 1][0-9]:[0-5][0-9]:[0-5][0-9] [AP]M {58}[0-9]{2}-[0-9]{2}-[0-9]{4} ?");
  std::string out;
  for (const auto end = std::chrono::steady_clock::now() + span;
       std::chrono::steady_clock::now() < end;) {
    const std::string screen = pane.capture();
    const std::string row = screen.substr(0, screen.find('\n'));
    if (!std::regex_match(row, clock_and_date) && out.size() < 600) out += "\"" + row + "\"\n";
    std::this_thread::sleep_for(100ms);
  }
  return out;
}

TEST(GnuScreen, DefaultSettingsShowTheSameCellsAsTmux) {
  support::ScratchDir plain_dir, screen_dir;
  copy_demo(plain_dir);
  copy_demo(screen_dir);
  support::TmuxSession plain(wrapped("ZURORA_PRINTER=/dev/null"), plain_dir.path());
  // Screen's own settings only: no system or user screenrc, no startup
  // message, sockets of its own; started from an xterm, so that its TERM
  // is screen.xterm-256color, whose entry has Ss.
  screen_dir.write("screenrc", "startup_message off\n");
  mkdir((screen_dir.path() + "/sockets").c_str(), 0700);
  const std::string inner = "echo \"$TERM\" > term; ZURORA_PRINTER=/dev/null " + shell_quote(zurora) + "; sleep 30";
  support::TmuxSession outer("TERM=xterm-256color SYSSCREENRC=/dev/null SCREENDIR=" +
                                 shell_quote(screen_dir.path() + "/sockets") +
                                 " screen -c screenrc -S zurora-test sh -c " + shell_quote(inner),
                             screen_dir.path());
  EXPECT_EQ(wait_for_same(plain, outer, "MAILERS LOG"), "");
  EXPECT_EQ(screen_dir.read("term"), "screen.xterm-256color\n");  // its entry has no bce
  // No question about the cursor's style shows before the clock, whose
  // digits keep their columns.
  EXPECT_EQ(row_1_not_clock_and_date(outer, 2500ms), "");
  for (support::TmuxSession* pane : {&plain, &outer}) pane->send_keys("c");
  EXPECT_EQ(wait_for_same(plain, outer, "Do you wish to Erase heysysop.log"), "");
  for (support::TmuxSession* pane : {&plain, &outer}) pane->send_keys("Enter");
  EXPECT_EQ(wait_for_same(plain, outer, "MAILERS LOG"), "");
  for (support::TmuxSession* pane : {&plain, &outer}) pane->send_keys("x");
  EXPECT_EQ(wait_for_same(plain, outer, "Goodbye, sysop!"), "");
  run_shell("SCREENDIR=" + shell_quote(screen_dir.path() + "/sockets") + " screen -S zurora-test -X quit");
}

TEST(TerminalType, Xterm256colorInsideTmuxShowsWhatTmuxsOwnEntryShows) {
  // The cells a bce erase leaves are not captured, so the pane is looked
  // at through a tmux client of its own, in a pane of a second tmux: what
  // that draws is what a terminal outside shows.
  support::ScratchDir plain_dir, inner_dir;
  copy_demo(plain_dir);
  copy_demo(inner_dir);
  support::TmuxSession plain(wrapped("ZURORA_PRINTER=/dev/null"), plain_dir.path());
  support::TmuxSession inner(wrapped("ZURORA_PRINTER=/dev/null TERM=xterm-256color"), inner_dir.path());
  support::TmuxSession outer("env -u TMUX tmux -L " + inner.socket() + " attach -t main", inner_dir.path());
  const struct {
    const char* keys;  // typed in both, before
    const char* text;  // then on the screen
  } steps[] = {
      {"", "MAILERS LOG"},
      {"d", "<ENTER>"},
      {"Enter Enter Enter", "MAILERS LOG"},  // the second page, the question declined
      {"x", "Goodbye, sysop!"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.text);
    if (*step.keys)
      for (support::TmuxSession* pane : {&plain, &inner}) pane->send_keys(step.keys);
    EXPECT_EQ(wait_for_same(plain, outer, step.text), "");
  }
}

TEST(TerminalType, UnsetEmptyUnknownOrBareStillDrawsTheRightCells) {
  support::ScratchDir reference_dir;
  copy_demo(reference_dir);
  support::TmuxSession reference(wrapped("ZURORA_PRINTER=/dev/null"), reference_dir.path());
  support::ScratchDir entries;
  ASSERT_TRUE(support::compile_test_entries(entries.path()));
  const std::string cases[] = {
      "env -u TERM",
      "TERM=",
      "TERM=no-such-terminal",
      "TERMINFO=" + shell_quote(entries.path()) + " TERM=zurora-bare",
  };
  for (const std::string& environment : cases) {
    SCOPED_TRACE(environment);
    support::ScratchDir dir;
    copy_demo(dir);
    support::TmuxSession tmux(wrapped("ZURORA_PRINTER=/dev/null " + environment), dir.path());
    EXPECT_EQ(wait_for_same(reference, tmux, "MAILERS LOG"), "");
    tmux.send_keys("x");
    ASSERT_TRUE(tmux.wait_for("Goodbye, sysop!"));
    for (int i = 0; i < 250 && !dir.exists("status"); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(dir.read("status"), "status=0\n");
    EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
  }
}

TEST(TerminalType, EntryThatCannotPlaceTheCursorGetsOneLine) {
  support::ScratchDir entries;
  ASSERT_TRUE(support::compile_test_entries(entries.path()));
  const struct {
    std::string environment;
    const char* term;
  } cases[] = {
      {"TERM=dumb", "dumb"},
      {"TERMINFO=" + shell_quote(entries.path()) + " TERM=zurora-nothing", "zurora-nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    support::ScratchDir dir;
    copy_demo(dir);
    const std::string before = support::run_shell("ls -l " + shell_quote(dir.path()));
    support::TmuxSession tmux(wrapped(c.environment), dir.path());
    for (int i = 0; i < 250 && !dir.exists("status"); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(dir.read("status"), "status=1\n");
    EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
    const std::string screen = tmux.capture();
    EXPECT_NE(screen.find(std::string("zurora: the terminal type \"") + c.term + "\" cannot place the cursor"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("MAILERS LOG"), std::string::npos);
    // The board is as it was, save the two files the wrapper wrote.
    run_shell("rm -f " + shell_quote(dir.path()) + "/stty.* " + shell_quote(dir.path()) + "/status");
    EXPECT_EQ(support::run_shell("ls -l " + shell_quote(dir.path())), before);
  }
}

}  // namespace
