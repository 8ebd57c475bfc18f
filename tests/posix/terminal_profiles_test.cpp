// The whole program drawn through each terminal profile onto terminals with
// exactly that profile's powers: the strict model of the profile (and the
// same taking LF as CR LF, where a CP437 client may be behind it, and the
// same repeating only ASCII, where the profile has REP), and libvterm where
// the profile is an xterm-class one with bce. After every frame, at the
// bell and at the end, each terminal must show the model cell by cell
// (glyph, colours, blinking; without colours, the attributes of the PC's
// monochrome rule) with the cursor where the model has it, and no terminal
// may have met a sequence its profile lacks. One row per screen and
// profile. The ANSI-BBS bytes of the screens that never scroll are also
// drawn by ansilove, a client that draws on a growing canvas, and must give
// the picture of the last screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "menu/command_loop.h"
#include "posix/printer_device.h"
#include "posix/terminfo_profile.h"
#include "program/program.h"
#include "scenario/log_fixtures.h"
#include "support/board.h"
#include "support/posix/played_display.h"
#include "support/posix/tmux.h"
#include "support/posix/vterm_terminal.h"
#include "support/strict_terminal.h"
#include "terminal/terminal_profile.h"

namespace {

using terminal::Charset;
using terminal::TerminalProfile;

struct ScreenCase {
  const char* name;
  const char* keys;
  // Logs on the board: name and number of lines.
  std::vector<std::pair<const char*, int>> logs;
  bool printer_missing = false;
  bool foreign_interpreter = false;
  // Nothing on the screen scrolls, so a growing canvas can show it.
  bool on_canvas = false;
};

void PrintTo(const ScreenCase& screen, std::ostream* os) { *os << screen.name; }

const ScreenCase screens[] = {
    {"menu", "", {}, false, false, true},
    // The first page: its heading scrolled off the cleared screen.
    {"first_page", "d", {{"callers.log", 50}}, false, false, true},
    {"page_turn", "d\r", {{"callers.log", 50}}},
    // The question on row 24: its answer's line end scrolls one line.
    {"scroll_at_prompt", "cy\r", {{"heysysop.log", 19}}},
    {"erase_question", "c", {{"heysysop.log", 3}}, false, false, true},
    {"file_notice", "a", {}, false, false, true},
    {"printer_notice", "e", {{"qvpurged.usr", 3}}, true, false, true},
    {"exit_banner", "x", {}, false, false, true},
    {"after_foreign_cls", "c", {{"heysysop.log", 3}}, false, true},
};

struct ProfileCase {
  const char* name;
  TerminalProfile (*make)();
  bool vterm;  // an xterm-class profile with bce: libvterm plays it too
  // The keys are the terminal's: the strict model's answers come back
  // through the program's key reader. Else nothing is asked.
  bool answers = false;
  support::StrictTerminal::Quirks kind = {};  // the strict models' bold and palette
};

TerminalProfile terminfo(const char* term) {
  auto p = platform::terminfo_profile(term, Charset::utf8);
  if (!p) throw std::runtime_error(std::string("no terminfo entry ") + term);
  return *p;
}

const ProfileCase profiles[] = {
    {"xterm", [] { return terminfo("xterm"); }, true},
    // Eight colours in the entry, and asked whether the terminal has
    // sixteen: xterm answers and brightens bold, VTE and kitty answer and
    // do not, PuTTY brightens bold and does not answer.
    {"xterm_answering", [] { return terminfo("xterm"); }, true, true, {.answers_palette = true}},
    {"xterm_dark_bold",
     [] { return terminfo("xterm"); },
     true,
     true,
     {.dark_bold = true, .answers_palette = true}},
    {"xterm_silent", [] { return terminfo("xterm"); }, true, true},
    {"xterm_256color", [] { return terminfo("xterm-256color"); }, true},
    {"linux", [] { return terminfo("linux"); }, true, true},  // never asked
    {"screen", [] { return terminfo("screen"); }, false},
    // No colours: the PC's monochrome rule.
    {"vt100", [] { return terminfo("vt100"); }, false},
    {"vt220", [] { return terminfo("vt220"); }, false},
    {"xterm_mono", [] { return terminfo("xterm-mono"); }, false},
    {"ansi_bbs_cp437", [] { return terminal::ansi_bbs_profile(Charset::cp437); }, false},
    {"conservative", [] { return terminal::conservative_profile(Charset::utf8); }, false},
    {"bare", support::bare_profile, false},
};

// A screen's keys typed on a board, the program drawn through the profile
// onto the terminals; the display's findings, the bytes sent and the last
// screen.
struct Played {
  std::string failures, wire;
  int frames = 0, runs = 0;
  console::Screen last;
};

Played play(const ScreenCase& screen, const TerminalProfile& profile,
            const std::vector<support::TestTerminal*>& terminals, bool answers = false) {
  support::ScratchDir dir;
  for (const auto& [name, lines] : screen.logs) dir.write(name, log_fixtures::numbered_log(lines));
  support::FakeClocks clocks;
  support::ScriptedKeyboard keyboard(clocks);
  keyboard.type(screen.keys);
  support::PlayedDisplay display(profile, terminals, answers);
  console::Console console(display, keyboard, clocks);
  display.watch(console);
  support::PlayedInterpreter interpreter(display, screen.foreign_interpreter);
  const std::string printer_path =
      screen.printer_missing ? dir.path() + "/no-printer" : "/dev/null";
  platform::LinuxPrinter printer(printer_path, std::chrono::milliseconds(200));
  program::Program program(console, interpreter, printer);
  EXPECT_EQ(menu::run(program), 0);
  display.finish();
  return {display.failures, display.wire, display.frames, interpreter.runs, console.screen()};
}

class Profiles : public testing::TestWithParam<std::tuple<ScreenCase, ProfileCase>> {};

TEST_P(Profiles, TerminalShowsTheModel) {
  const auto& [screen, profile_case] = GetParam();
  const TerminalProfile profile = profile_case.make();
  const auto strict = support::strict_terminals(profile, profile_case.kind);
  support::VtermTerminal vterm;
  std::vector<support::TestTerminal*> terminals;
  for (const auto& t : strict) terminals.push_back(t.get());
  if (profile_case.vterm) terminals.push_back(&vterm);

  const Played played = play(screen, profile, terminals, profile_case.answers);
  EXPECT_EQ(played.failures, "");
  const bool asked = played.wire.find("\x1b]4;9;?") != std::string::npos;
  EXPECT_EQ(asked, profile_case.answers && !profile.palette_query.empty());
  EXPECT_GT(played.frames, 0);
  // The view commands and the exit clear the screen through the interpreter.
  const bool clears = std::string(screen.keys).find_first_of("acdx") == 0;
  EXPECT_EQ(played.runs, clears ? 1 : 0);
}

// The screen as the PC's text memory: a CP437 byte (the profile's glyph,
// a stand-in where a raw byte would act) and an attribute a cell, steady,
// as a picture shows blinking text.
std::string text_memory(const console::Screen& screen, const terminal::TerminalCodes& codes) {
  std::string out;
  for (int r = 1; r <= console::screen_rows; ++r)
    for (int c = 1; c <= console::screen_columns; ++c) {
      const console::Cell& cell = screen.at(r, c);
      out += codes.glyph(cell.ch)[0];
      out += static_cast<char>((cell.bg & 7) << 4 | (cell.fg & 15));
    }
  return out;
}

class Canvas : public testing::TestWithParam<ScreenCase> {};

TEST_P(Canvas, AnsiloveShowsTheLastScreen) {
  if (std::system("command -v ansilove > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "ansilove is not installed (scripts/packages.sh test installs it)";
  const TerminalProfile profile = terminal::ansi_bbs_profile(Charset::cp437);
  support::StrictTerminal::Quirks quirks;
  quirks.erase_all_homes = true;
  support::StrictTerminal strict(profile, quirks);
  const Played played = play(GetParam(), profile, {&strict});
  EXPECT_EQ(played.failures, "");

  // ansilove draws the bell as a glyph, where a client rings it.
  std::string wire = played.wire;
  std::erase(wire, '\a');
  support::ScratchDir dir;
  dir.write("wire.ans", wire);
  dir.write("screen.bin", text_memory(played.last, terminal::TerminalCodes(profile)));
  const std::string compare =
      std::string(ZURORA_SOURCE_DIR) + "/tests/support/posix/ansilove_cells.py";
  const std::string off =
      support::run_shell("python3 " + support::shell_quote(compare) + " wire.ans screen.bin 2>&1");
  EXPECT_EQ(off, "0\n") << "cells off, then the first of them";
}

std::string row_name(const testing::TestParamInfo<Profiles::ParamType>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(ScreensAndProfiles, Profiles,
                         testing::Combine(testing::ValuesIn(screens), testing::ValuesIn(profiles)),
                         row_name);

std::vector<ScreenCase> canvas_screens() {
  std::vector<ScreenCase> out;
  for (const ScreenCase& screen : screens)
    if (screen.on_canvas) out.push_back(screen);
  return out;
}

std::string screen_name(const testing::TestParamInfo<ScreenCase>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(ScreensOnACanvas, Canvas, testing::ValuesIn(canvas_screens()),
                         screen_name);

}  // namespace
