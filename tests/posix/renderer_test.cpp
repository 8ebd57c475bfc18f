// The renderer: what goes to a terminal of each profile for a screen model,
// and that it sends nothing the profile lacks. Frames are played on a strict
// model of the profile's terminal where the picture matters.
#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "console/screen.h"
#include "terminal/terminal_codes.h"
#include "posix/terminfo_profile.h"
#include "terminal/terminal_profile.h"
#include "support/strict_terminal.h"

namespace {

using console::Cell;
using console::Damage;
using console::Screen;
using terminal::Charset;
using terminal::Renderer;
using terminal::TerminalProfile;

Cell pen(int fg, int bg, bool blink = false) {
  Cell c;
  c.fg = static_cast<std::uint8_t>(fg);
  c.bg = static_cast<std::uint8_t>(bg);
  c.blink = blink;
  return c;
}

void write(Screen& screen, Damage& damage, const std::string& text, const Cell& p) {
  for (char c : text) screen.glyph(static_cast<std::uint8_t>(c), p, damage);
}

TerminalProfile profile(const std::string& name) {
  if (name == "ansi-bbs") return terminal::ansi_bbs_profile(Charset::cp437);
  if (name == "conservative") return terminal::conservative_profile(Charset::utf8);
  auto p = platform::terminfo_profile(name, Charset::utf8);
  if (!p) throw std::runtime_error("no terminfo entry " + name);
  return *p;
}

// A renderer and a strict terminal of one profile, a blank black screen
// already shown on it.
struct Frames {
  explicit Frames(const std::string& name) : Frames(profile(name)) {}
  explicit Frames(const TerminalProfile& p) : Frames(p, quirks(p)) {}
  Frames(const TerminalProfile& p, support::StrictTerminal::Quirks q)
      : profile_(p), renderer(profile_), terminal(profile_, q) {
    play(renderer.start());
    screen.clear(pen(7, 0), damage);
    next();
  }
  static support::StrictTerminal::Quirks quirks(const TerminalProfile& p) {
    support::StrictTerminal::Quirks q;
    q.erase_all_homes = p.name == "ansi-bbs";
    return q;
  }
  // Renders the model's changes, plays them, and returns them.
  std::string next() {
    const std::string out = renderer.render(screen, damage);
    play(out);
    return out;
  }
  void play(const std::string& bytes) {
    terminal_bytes += bytes;
    terminal.feed(bytes);
  }
  std::string mismatches() {
    return support::differences(screen, terminal, renderer.codes()) + terminal.errors();
  }

  TerminalProfile profile_;
  Renderer renderer;
  support::StrictTerminal terminal;
  Screen screen;
  Damage damage;
  std::string terminal_bytes;  // every byte played
};

TEST(RendererColours, BrightAsBoldWithEightColoursAs90To97WithSixteen) {
  const struct {
    const char* profile;
    Cell cell;
    const char* out;
  } cases[] = {
      {"xterm", pen(14, 4), "\x1b[5;5H\x1b[1;33;41mA"},         // colors#8
      {"xterm-256color", pen(14, 4), "\x1b[5;5H\x1b[93;41mA"},  // colors#256
      {"ansi-bbs", pen(14, 4), "\x1b[5;5H\x1b[1;33;41mA"},
      {"xterm", pen(4, 7, true), "\x1b[5;5H\x1b[5;31;47mA"},  // blinking red on grey
      {"xterm-256color", pen(9, 0), "\x1b[5;5H\x1b[94mA"},    // the background stays black
      {"linux", pen(1, 0), "\x1b[5;5H\x1b[34mA"},
  };
  for (const auto& c : cases) {
    Frames f(c.profile);
    f.screen.move_to(5, 5);
    write(f.screen, f.damage, "A", c.cell);
    EXPECT_EQ(f.next(), c.out) << c.profile;
    EXPECT_EQ(f.mismatches(), "") << c.profile;
  }
}

TEST(RendererColours, OnlyWhatChangedIsSentAndBoldEndsWithAReset) {
  Frames f("xterm");
  f.screen.move_to(3, 1);
  write(f.screen, f.damage, "A", pen(14, 4));
  f.next();
  // Same background and brightness: the foreground alone.
  write(f.screen, f.damage, "B", pen(11, 4));
  EXPECT_EQ(f.next(), "\x1b[36mB");
  // Bright to normal: only a reset ends bold, then both colours again.
  write(f.screen, f.damage, "C", pen(3, 4));
  EXPECT_EQ(f.next(), "\x1b(B\x1b[m\x1b[36;41mC");
  // A blank shows no foreground: only its background is set.
  write(f.screen, f.damage, " ", pen(14, 2));
  EXPECT_EQ(f.next(), "\x1b[42m ");
  EXPECT_EQ(f.mismatches(), "");
}

// The terminal of an eight-colour entry said it has sixteen: the glyphs
// shown bold for a bright colour are written again as 90-97, in place,
// and nothing else; a blank shows no foreground and stays. So also where
// the terminal went to another program that changed nothing before a
// frame had written them.
TEST(RendererColours, SixteenColoursLearntWriteAgainOnlyTheGlyphsShownBold) {
  support::StrictTerminal::Quirks vte;
  vte.dark_bold = true;
  vte.answers_palette = true;
  for (const bool handed_over : {false, true}) {
    SCOPED_TRACE(handed_over ? "handed over meanwhile" : "the next frame");
    Frames f(profile("xterm"), vte);
    f.screen.move_to(3, 1);
    write(f.screen, f.damage, "AB", pen(14, 4));
    write(f.screen, f.damage, " c", pen(11, 4));
    write(f.screen, f.damage, "D", pen(3, 4));
    f.screen.move_to(5, 1);
    write(f.screen, f.damage, "E", pen(9, 0));
    f.next();
    EXPECT_NE(f.mismatches(), "");  // bold shows dark there
    EXPECT_TRUE(f.renderer.use_sixteen_colours());
    EXPECT_FALSE(f.renderer.use_sixteen_colours());
    if (handed_over) {
      f.play(f.renderer.release(f.screen));
      f.play(f.renderer.start());
      f.renderer.assume_shown(f.screen);
      const std::string out = f.next();
      EXPECT_NE(out.find("\x1b[93;41mAB"), std::string::npos) << out;
      EXPECT_EQ(out.find("D"), std::string::npos) << out;
    } else {
      // Bold ends only with a reset; the blank between is cheaper than a move.
      EXPECT_EQ(f.next(), "\x1b[2A\b\x1b(B\x1b[m\x1b[93;41mAB \x1b[96mc\n\n\r\x1b[94;40mE");
    }
    EXPECT_EQ(f.mismatches(), "");
  }
  EXPECT_FALSE(Renderer(profile("xterm-256color")).use_sixteen_colours());
  EXPECT_FALSE(Renderer(profile("linux")).use_sixteen_colours());
}

TEST(RendererMoves, TheShortestMove) {
  // The cell written, after "0123456789" at row 10, column 1, and the bytes.
  const struct {
    const char* profile;
    int row, column;
    const char* out;
  } cases[] = {
      {"xterm", 10, 10, "\bX"},         // one back: a backspace
      {"ansi-bbs", 10, 10, "\x1b[DX"},  // no backspace in the subset
      {"xterm", 11, 1, "\n\rX"},        // the next row's start
      {"xterm", 10, 14, "   X"},        // blanks in the pen: cheaper than CSI 3 C
      {"xterm", 10, 19, "\x1b[8CX"},
      {"xterm", 1, 1, "\x1b[HX"},
      {"xterm", 20, 40, "\x1b[20;40HX"},
      {"screen", 11, 1, "\n\rX"},
      // A line feed may return to column 1 too: only CR LF is sure.
      {"ansi-bbs", 11, 1, "\r\nX"},
      {"ansi-bbs", 11, 3, "\r\n\x1b[2CX"},
      {"ansi-bbs", 12, 5, "\x1b[12;5HX"},
  };
  for (const auto& c : cases) {
    Frames f(c.profile);
    f.screen.move_to(10, 1);
    write(f.screen, f.damage, "0123456789", pen(7, 0));
    f.next();
    f.screen.move_to(c.row, c.column);
    write(f.screen, f.damage, "X", pen(7, 0));
    EXPECT_EQ(f.next(), c.out) << c.profile << " to " << c.row << "," << c.column;
    EXPECT_EQ(f.mismatches(), "") << c.profile;
  }
}

TEST(RendererMoves, ShortGapOfShownCellsIsWrittenAgain) {
  Frames f("xterm");
  f.screen.move_to(2, 1);
  write(f.screen, f.damage, "abcdef", pen(7, 0));
  f.next();
  f.screen.move_to(2, 1);
  write(f.screen, f.damage, "Abcdef", pen(7, 0));
  f.screen.move_to(2, 4);
  write(f.screen, f.damage, "D", pen(7, 0));
  // After A the cursor is on b: "bc" again is cheaper than any move.
  EXPECT_EQ(f.next(), "\rAbcD");
}

TEST(RendererMoves, NothingChangedNothingSent) {
  Frames f("xterm-256color");
  write(f.screen, f.damage, "Menu", pen(14, 4));
  f.next();
  EXPECT_EQ(f.next(), "");
  // The same picture drawn again after a clear sends nothing either.
  f.screen.clear(pen(7, 0), f.damage);
  write(f.screen, f.damage, "Menu", pen(14, 4));
  EXPECT_EQ(f.next(), "");
}

TEST(RendererErase, BlackIsWrittenWithoutBceAndErasedWithIt) {
  for (const char* name : {"screen", "xterm", "ansi-bbs", "conservative"}) {
    Frames f(name);
    f.screen.move_to(3, 1);
    write(f.screen, f.damage, std::string(80, 'x'), pen(7, 1));
    f.next();
    f.screen.clear(pen(7, 0), f.damage);
    const std::string out = f.next();
    EXPECT_EQ(f.mismatches(), "") << name;
    if (f.profile_.bce) {
      EXPECT_NE(out.find(f.renderer.codes().clear), std::string::npos) << name;
    } else {
      EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << name;
    }
  }
}

TEST(RendererErase, ErasesLeaveTheBlanksOwnForeground) {
  // A terminal may draw its cursor in a cell's foreground: blanks erased in
  // the terminal's own foreground hide it on a light theme. Where an erase
  // fills with the pen (bce), the blanks it leaves take the model's colours;
  // elsewhere the blanks are written, and never in the terminal's own.
  constexpr int ansi_blue = 4, ansi_magenta = 5, ansi_cyan = 6;
  for (const char* name : {"xterm-256color", "linux", "ansi-bbs", "screen", "conservative"}) {
    Frames f(name);
    SCOPED_TRACE(name);
    const bool erases = f.profile_.bce;
    EXPECT_EQ(f.mismatches(), "");  // the first clear, in 7 on 0
    if (erases) {
      EXPECT_EQ(f.terminal.cell(12, 40).fg, 7);
    }
    for (int r = 1; r <= 25; ++r) {
      f.screen.move_to(r, 1);
      write(f.screen, f.damage, std::string(80, 'x'), pen(14, 4));
    }
    f.next();
    // A clear in 1 on 0, as after a print job.
    f.screen.clear(pen(1, 0), f.damage);
    f.next();
    EXPECT_EQ(f.mismatches(), "");
    if (erases) {
      EXPECT_EQ(f.terminal.cell(12, 40).fg, ansi_blue);
    }
    // A line end on row 24 in 5 on 0 scrolls a blank row in (where the
    // whole terminal scrolls, row 25's blanks move up instead, as they are).
    for (int r = 1; r <= 24; ++r) {
      f.screen.move_to(r, 1);
      write(f.screen, f.damage, "line " + std::to_string(r), pen(7, 0));
    }
    f.next();
    f.screen.move_to(24, 1);
    f.screen.line_end(pen(5, 0), f.damage);
    f.next();
    EXPECT_EQ(f.mismatches(), "");
    if (erases && !f.profile_.csr.empty()) {
      EXPECT_EQ(f.terminal.cell(24, 40).fg, ansi_magenta);
    }
    // The rest of a row blanked in 3 on 0.
    f.screen.move_to(5, 1);
    write(f.screen, f.damage, std::string(80, 'y'), pen(7, 0));
    f.next();
    f.screen.move_to(5, 3);
    write(f.screen, f.damage, std::string(78, ' '), pen(3, 0));
    f.next();
    EXPECT_EQ(f.mismatches(), "");
    if (erases) {
      EXPECT_EQ(f.terminal.cell(5, 40).fg, ansi_cyan);
    }
  }
}

TEST(RendererScroll, RowsOneTo24ScrollAsTheProfileCanAndRow25Stays) {
  const struct {
    const char* profile;
    const char* scroll;  // what moves the text area up five lines
  } cases[] = {
      {"xterm", "\x1b[5S"},        // csr and indn
      {"linux", "\n\n\n\n\n"},     // csr and ind, no indn
      {"ansi-bbs", "\n\n\n\n\n"},  // no region: the whole screen, on row 25
      {"conservative", ""},        // neither: the moved rows are written again
  };
  for (const auto& c : cases) {
    Frames f(c.profile);
    for (int r = 1; r <= 24; ++r) {
      f.screen.move_to(r, 1);
      write(f.screen, f.damage, "caller " + std::to_string(r * 37), pen(7, 0));
    }
    f.screen.move_to(25, 1);
    write(f.screen, f.damage, "row 25", pen(14, 1));
    f.next();
    f.screen.move_to(24, 1);
    for (int i = 0; i < 5; ++i) f.screen.line_end(pen(7, 0), f.damage);
    const std::string out = f.next();
    SCOPED_TRACE(c.profile);
    EXPECT_EQ(f.mismatches(), "");
    if (*c.scroll) {
      EXPECT_NE(out.find(c.scroll), std::string::npos);
      // Nothing but the scroll, the pen, moves and row 25 where it moved.
      EXPECT_LT(out.size(), 60u) << testing::PrintToString(out);
    } else {
      EXPECT_EQ(out.find('\n'), std::string::npos);
      EXPECT_GT(out.size(), 100u);
    }
  }
}

TEST(RendererCursor, ShapeOnlyWithSsAndVisibilityOnlyWithCivis) {
  for (const char* name : {"xterm-256color", "xterm", "ansi-bbs"}) {
    Frames f(name);
    const TerminalProfile& p = f.profile_;
    f.screen.move_to(24, 9);
    f.screen.set_cursor(true, console::CursorShape::underline);
    const std::string shown = f.next();
    EXPECT_EQ(shown.find("4 q") != std::string::npos, !p.ss.empty()) << name;
    EXPECT_EQ(shown.find("?25h") != std::string::npos, !p.cnorm.empty()) << name;
    f.screen.set_cursor(true, console::CursorShape::block);
    EXPECT_EQ(f.next(), p.ss.empty() ? "" : "\x1b[2 q") << name;
    f.screen.set_cursor(false);
    EXPECT_EQ(f.next(), p.civis) << name;
    EXPECT_EQ(f.mismatches(), "") << name;
    // At the end: the terminal's own shape back only where one was set.
    const std::string finish = f.renderer.finish(f.screen);
    f.play(finish);
    if (!p.ss.empty()) {
      EXPECT_NE(finish.find("\x1b[0 q"), std::string::npos) << name;
    }
    EXPECT_EQ(f.terminal.errors(), "") << name;
  }
}

TEST(RendererCursor, TheShapeOfTheStartComesBackOnlyWhereItWasChanged) {
  const struct {
    std::optional<int> start;  // as the terminal answered, DECSCUSR's number
    bool prompt;               // a prompt showed the cursor in its own shape
    const char* end;           // what the end sends about the shape
  } cases[] = {
      {3, true, "\x1b[3 q"},  // blinking underline, exactly as it was
      {0, true, "\x1b[0 q"},
      {std::nullopt, true, "\x1b[0 q"},  // not known: the terminal's own
      // Never changed, but xterm's cnorm stops the blinking: known, it is
      // put back after cnorm; not known, nothing is said about it.
      {3, false, "\x1b[3 q"},
      {std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start.value_or(-1)) + (c.prompt ? " after a prompt" : ""));
    Frames f("xterm-256color");
    f.renderer.set_start_cursor_style(c.start);
    if (c.prompt) {
      f.screen.set_cursor(true, console::CursorShape::underline);
      f.next();
      f.screen.set_cursor(false);
      f.next();
    }
    const std::string finish = f.renderer.finish(f.screen);
    if (*c.end) {
      EXPECT_NE(finish.find(c.end), std::string::npos) << testing::PrintToString(finish);
      EXPECT_EQ(finish.find(" q"), finish.rfind(" q"));  // one shape only
      EXPECT_GT(finish.find(c.end), finish.find(f.renderer.codes().cnorm));
    } else {
      EXPECT_EQ(finish.find(" q"), std::string::npos) << testing::PrintToString(finish);
    }
  }
}

TEST(RendererCursor, ACursorThatCannotBeHiddenGoesBackAfterATick) {
  // The menu leaves the hidden cursor on row 23; a tick writes the clock
  // and puts it back. Where the cursor shows anyway, the frame ends there.
  const struct {
    const char* profile;
    const char* steady;  // the next second: one digit, and back
  } cases[] = {
      {"ansi-bbs", "\x1b[1;8H5\x1b[23;1H"},  // a CR goes only before a LF there
      {"conservative", "\x1b[1;8H5\x1b[22B\r"},
      {"xterm", "\b\b\b\b5"},  // hidden: it stays after the clock
  };
  for (const auto& c : cases) {
    Frames f(c.profile);
    f.screen.move_to(22, 17);
    write(f.screen, f.damage, "menu", pen(14, 4));
    f.screen.move_to(23, 1);
    f.next();
    for (const char* clock : {" 7:30:04 AM", " 7:30:05 AM"}) {
      f.screen.move_to(1, 1);
      write(f.screen, f.damage, clock, pen(1, 0));
      f.screen.move_to(23, 1);
      const std::string out = f.next();
      if (clock[7] == '5') {
        EXPECT_EQ(out, c.steady) << c.profile;
      }
      EXPECT_EQ(f.mismatches(), "") << c.profile;
    }
  }
}

TEST(RendererCursor, HandedOverInTheUnderlineWithGreyOnBlack) {
  Frames f("xterm-256color");
  f.screen.move_to(7, 1);
  write(f.screen, f.damage, "[A", pen(14, 4));
  f.screen.set_cursor(true, console::CursorShape::underline);
  f.next();
  const std::string released = f.renderer.release(f.screen);
  f.play(released);
  // The scroll region back to the whole screen without moving the cursor,
  // margins on; the shape is left as it is (no Se, no CSI 0 SP q).
  EXPECT_EQ(released,
            "\x1b"
            "7\x1b[1;25r\x1b"
            "8\x1b[?7h\x1b[37;40m");
  EXPECT_EQ(f.terminal.cursor().shape, 4);
  EXPECT_EQ(f.terminal.cursor().row, 7);
  EXPECT_EQ(f.terminal.errors(), "");
}

TEST(RendererCursor, QueryOnlyWhereTheEntryHasOne) {
  EXPECT_EQ(Renderer(profile("xterm")).cursor_query(), "\x1b[6n");
  EXPECT_EQ(Renderer(profile("ansi-bbs")).cursor_query(), "");
}

TEST(RendererModes, MarginsAndRegionOnlyWhereTheEntryHasThem) {
  Renderer xterm(profile("xterm"));
  EXPECT_EQ(xterm.start(), "\x1b[?7l\x1b[1;24r\x1b[?25l");
  Renderer bbs(profile("ansi-bbs"));
  EXPECT_EQ(bbs.start(), "");
  Screen screen;
  EXPECT_EQ(bbs.finish(screen), "\x1b[H\x1b[0m");
}

TEST(RendererRuns, RepeatsOnlyAnAsciiCharacterWhereTheEntryHasRep) {
  const struct {
    const char* profile;
    char glyph;
    bool repeated;
  } cases[] = {
      {"xterm", '-', true},
      {"xterm", '\xC4', false},  // a box glyph goes in full: tmux 3.3 repeats only ASCII
      {"ansi-bbs", '-', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " +
                 std::to_string(static_cast<unsigned char>(c.glyph)));
    Frames f(c.profile);
    f.screen.move_to(4, 17);
    write(f.screen, f.damage, std::string(46, c.glyph), pen(14, 4));
    const std::string out = f.next();
    EXPECT_EQ(out.find("\x1b[45b") != std::string::npos, c.repeated) << testing::PrintToString(out);
    EXPECT_EQ(f.mismatches(), "");
  }
}

TEST(RendererRuns, AfterARunToTheLastColumnTheCursorIsPlacedOutright) {
  // Blanks written to the end of a row (no bce, as in kitty's entry) go
  // as REP; kitty's cursor then stands a column past the last one, so a
  // move left from there would land a column too far right.
  TerminalProfile p = profile("xterm-256color");
  p.bce = false;
  support::StrictTerminal::Quirks kitty;
  kitty.repeat_passes_last_column = true;
  Frames f(p);
  support::StrictTerminal terminal(p, kitty);
  terminal.feed(f.terminal_bytes);
  f.screen.move_to(24, 1);
  write(f.screen, f.damage, std::string(80, 'x'), pen(7, 0));
  terminal.feed(f.next());
  f.screen.move_to(24, 1);
  write(f.screen, f.damage, "Do you wish to Erase callers.log" + std::string(48, ' '), pen(5, 0));
  f.screen.move_to(24, 34);
  f.screen.set_cursor(true, console::CursorShape::underline);
  const std::string out = f.next();
  terminal.feed(out);
  EXPECT_NE(out.find("b"), std::string::npos) << testing::PrintToString(out);
  EXPECT_EQ(support::differences(f.screen, terminal, f.renderer.codes()) + terminal.errors(), "")
      << testing::PrintToString(out);
}

TEST(RendererGlyphs, Utf8OrRawCp437) {
  const struct {
    Charset charset;
    std::uint8_t byte;
    const char* out;
  } cases[] = {
      {Charset::utf8, 0xDA, "┌"},  {Charset::utf8, 0xC4, "─"},     {Charset::utf8, 0x01, "☺"},
      {Charset::utf8, 0x1B, "←"},  {Charset::utf8, 0x7F, "⌂"},     {Charset::utf8, 'A', "A"},
      {Charset::utf8, 0x00, " "},  {Charset::cp437, 0xDA, "\xDA"}, {Charset::cp437, 0x1B, "."},
      {Charset::cp437, 0x07, "."}, {Charset::cp437, 0x00, " "},    {Charset::cp437, 'A', "A"},
  };
  for (const auto& c : cases) {
    const terminal::TerminalCodes codes(terminal::ansi_bbs_profile(c.charset));
    EXPECT_EQ(codes.glyph(c.byte), c.out) << int(c.byte);
  }
}

TEST(RendererGlyphs, LogBytesNeverReachTheTerminalAsControls) {
  for (const char* name : {"xterm-256color", "ansi-bbs"}) {
    Frames f(name);
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    f.screen.move_to(2, 1);
    write(f.screen, f.damage, every, pen(7, 0));
    f.next();
    // The strict terminal knows only the profile's sequences: any raw
    // control or ESC of the log would show up as an error.
    EXPECT_EQ(f.mismatches(), "") << name;
  }
}

TEST(RendererSize, SmallTerminalShowsOneLineAgainAfterAnotherProgram) {
  Frames f("xterm");
  write(f.screen, f.damage, "Menu", pen(7, 0));
  f.next();
  f.renderer.set_size(20, 60);
  const std::string small = f.next();
  EXPECT_NE(small.find("at least 80 columns by 25 rows"), std::string::npos);
  EXPECT_EQ(f.next(), "");
  // The interpreter ran and cleared the terminal: the line comes back.
  f.renderer.release(f.screen);
  f.renderer.start();
  EXPECT_NE(f.next().find("at least 80 columns by 25 rows"), std::string::npos);
  f.renderer.set_size(25, 80);
  EXPECT_NE(f.next().find("Menu"), std::string::npos);
}

// The end on a terminal smaller than the screen: what fits of the last
// screen (the thank-you banner) replaces the line asking for room, never
// in the terminal's last column, and the shell's prompt gets a line of its
// own: the cursor's row where the terminal has it, else a fresh line at
// its foot, the picture one row up.
TEST(RendererSize, TheEndOnASmallTerminalShowsWhatFitsAndAFreshLine) {
  const struct {
    const char* name;
    int rows, columns;
    int cursor_row;
  } cases[] = {
      {"xterm", 20, 60, 9},   {"xterm", 25, 79, 9},    {"xterm", 6, 70, 6},
      {"screen", 24, 100, 9}, {"ansi-bbs", 20, 60, 9}, {"ansi-bbs", 8, 50, 8},
  };
  Screen screen;
  Damage damage;
  screen.clear(pen(7, 0), damage);
  write(screen, damage, " 9:30:00 AM", pen(14, 0));
  const char* banner[] = {
      "= Thank you for using Quorvane Logs =", "   = Keep your board's logs tidy =",
      "          = Version 1.06 =", "         = Goodbye, sysop! ="};
  for (int i = 0; i < 4; ++i) {
    screen.move_to(5 + i, 20);
    write(screen, damage, banner[i], pen(3, 0));
    screen.line_end(pen(3, 0), damage);
  }
  ASSERT_EQ(screen.row(), 9);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.columns) + "x" +
                 std::to_string(c.rows));
    const TerminalProfile p = profile(c.name);
    support::StrictTerminal terminal(p, Frames::quirks(p), c.rows, c.columns);
    Renderer renderer(p);
    renderer.set_size(c.rows, c.columns);
    Damage none;
    terminal.feed(renderer.start() + renderer.render(screen, none));
    terminal.feed(renderer.finish(screen));
    EXPECT_EQ(terminal.errors(), "");
    const int scrolled = screen.row() > c.rows ? 1 : 0;
    for (int r = 1; r <= c.rows; ++r) {
      std::u32string shown, expected;
      for (int col = 1; col <= c.columns; ++col) {
        shown += terminal.cell(r, col).ch;
        const int model_row = r + scrolled;
        const bool on_screen = model_row <= console::screen_rows && model_row <= c.rows &&
                               col < c.columns && col <= console::screen_columns;
        expected += on_screen ? static_cast<char32_t>(screen.at(model_row, col).ch) : U' ';
      }
      EXPECT_TRUE(shown == expected) << "row " << r;
    }
    EXPECT_EQ(terminal.cursor().row, c.cursor_row);
    EXPECT_EQ(terminal.cursor().column, 1);
    EXPECT_EQ(terminal.cell(5 - scrolled, 20).fg, 6);  // cyan, in ANSI order
  }
}

// A frame the terminal took only part of, given up, and a newer screen: the
// renderer believes what the kept pieces left, so the next frame brings the
// terminal to the newer model, wherever the cut fell. Each case draws a
// first screen (shown whole), then a frame that is cut at every byte, then
// a newer screen.
TEST(RendererGiveUp, AfterAnyCutTheNextFrameShowsTheNewerScreen) {
  using Step = std::function<void(Screen&, Damage&)>;
  auto lines = [](int first, int count, const Cell& p) {
    return [=](Screen& s, Damage& d) {
      for (int i = 0; i < count; ++i) {
        write(s, d, "07-01-1996 10:09  Rick Jones " + std::to_string(first + i) + "  Tulsa, OK  2400 bps", p);
        s.line_end(p, d);
      }
    };
  };
  auto prompt = [](Screen& s, Damage& d) {
    write(s, d, "<ENTER> ", pen(14, 0));
    s.set_cursor(true, console::CursorShape::underline);
  };
  auto answer = [](Screen& s, Damage& d) {
    s.set_cursor(false);
    s.line_end(pen(14, 0), d);
  };
  auto boxes = [](Screen& s, Damage& d) {
    s.clear(pen(14, 4), d);
    for (int r = 3; r <= 20; r += 2) {
      s.move_to(r, 10);
      write(s, d, "\xda\xc4\xc4 MENU ITEM " + std::to_string(r) + " \xc4\xc4\xbf", pen(r % 16, r % 8, r == 7));
    }
    s.move_to(22, 30);
  };
  auto clock = [](Screen& s, Damage& d) {
    const int row = s.row(), column = s.column();
    s.move_to(1, 1);
    write(s, d, "  9:30:01 AM", pen(1, 0));
    s.move_to(row, column);
  };
  auto cls = [](Screen& s, Damage& d) {
    s.clear(pen(7, 0), d);
    write(s, d, "after the clear", pen(3, 0));
  };
  const struct {
    const char* name;
    Step first, cut, newer;
  } cases[] = {
      {"page_then_page", lines(1, 30, pen(3, 0)),
       [&](Screen& s, Damage& d) { answer(s, d), lines(31, 22, pen(3, 0))(s, d), prompt(s, d); },
       [&](Screen& s, Damage& d) { answer(s, d), lines(53, 22, pen(11, 0))(s, d), prompt(s, d); }},
      {"drawing_then_clock", lines(1, 5, pen(7, 0)), boxes, clock},
      {"page_then_clear", lines(1, 24, pen(3, 0)), lines(25, 10, pen(12, 0)), cls},
      {"prompt_then_scroll", lines(1, 24, pen(3, 0)), prompt,
       [&](Screen& s, Damage& d) { answer(s, d), lines(100, 3, pen(2, 0))(s, d); }},
  };
  for (const char* name : {"xterm", "screen", "linux", "ansi-bbs", "conservative"}) {
    const TerminalProfile p = profile(name);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name) + ", " + c.name);
      std::size_t frame_size = 1;
      for (std::size_t taken = 0; taken <= frame_size;) {
        Frames f(p);
        c.first(f.screen, f.damage);
        f.next();
        c.cut(f.screen, f.damage);
        const std::string frame = f.renderer.render(f.screen, f.damage);
        frame_size = frame.size();
        const std::size_t kept = f.renderer.give_up(taken);
        ASSERT_GE(kept, std::min(taken, frame.size()));
        ASSERT_LE(kept, frame.size());
        f.play(frame.substr(0, kept));
        c.newer(f.screen, f.damage);
        f.next();
        ASSERT_EQ(f.mismatches(), "") << "cut after " << taken << " of " << frame.size() << " bytes";
        taken = kept + 1;
      }
    }
  }
}

TEST(RendererBbs, TheAnsiBbsProfileIsTheAnsiSysSubset) {
  // Every sequence a strict ANSI.SYS-class terminal may be sent: CUP, CUU,
  // CUD, CUF, CUB, ED 2J, EL, SGR 0/1/5/7/30-37/40-47, CSI s and u, the
  // position question (DSR 6, which paces a slow link), and the controls
  // CR, LF and BEL. The strict terminal built from the profile refuses
  // everything else.
  support::StrictTerminal terminal(terminal::ansi_bbs_profile(Charset::cp437));
  const std::string allowed =
      "\x1b[3;4H\x1b[H\x1b[2A\x1b[B\x1b[5C\x1b[D\x1b[2J\x1b[K\x1b[0;1;5;37;40m\x1b[s\x1b[u"
      "\x1b[6n\r\n\a";
  terminal.feed(allowed);
  EXPECT_EQ(terminal.errors(), "");
  for (const char* refused :
       {"\x1b[?25l", "\x1b[4 q", "\x1b[?7l",
        "\x1b"
        "7",
        "\x1b[1;24r", "\x1b[S", "\x1b[93m", "\x1b[3X", "\x1b[2b", "\x1b[5n", "\x1b[J", "\b"}) {
    support::StrictTerminal t(terminal::ansi_bbs_profile(Charset::cp437));
    t.feed(std::string("x") + refused);
    EXPECT_NE(t.errors(), "") << refused + 1;
  }
}

}  // namespace
