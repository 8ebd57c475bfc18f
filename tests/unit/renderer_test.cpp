// The renderer: what goes to the terminal for a screen model.
#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "platform/renderer.h"

namespace {

using console::Cell;
using console::Damage;
using console::Screen;
using platform::Charset;
using platform::Renderer;

// Only the colours and blink are set; the rest of the cell keeps its defaults, and write() passes
// each character to glyph() separately.
Cell pen(int fg, int bg, bool blink = false) {
  Cell c;
  c.fg = static_cast<std::uint8_t>(fg);
  c.bg = static_cast<std::uint8_t>(bg);
  c.blink = blink;
  return c;
}

// Writes from the screen's current cursor position, so a test places text with move_to first. The
// cast keeps bytes from 0x80 up in the range 128 to 255 where char is signed.
void write(Screen& screen, Damage& damage, const std::string& text, const Cell& p) {
  for (char c : text) screen.glyph(static_cast<std::uint8_t>(c), p, damage);
}

TEST(RendererColours, PcColoursInAnsiOrderWithBackgroundAlwaysSent) {
  // PC colours hold blue in bit 0 and red in bit 2, ANSI the other way round, so 1 becomes 34 and
  // 4 becomes 31. Foregrounds from 8 up use the 90 range: 14 is 8 + 6, and 6 swaps to 3, giving
  // 93. The leading 0 resets attributes, so a blink set earlier does not carry over.
  const struct {
    int fg, bg;
    bool blink;
    const char* sgr;
  } cases[] = {
      {7, 0, false, "0;37;40"},  {1, 0, false, "0;34;40"},  {4, 0, false, "0;31;40"},
      {6, 0, false, "0;33;40"},  {3, 0, false, "0;36;40"},  {14, 4, false, "0;93;41"},
      {9, 7, false, "0;94;47"},  {12, 7, false, "0;91;47"}, {8, 0, false, "0;90;40"},
      {15, 1, false, "0;97;44"}, {4, 7, true, "0;31;47;5"}, {0, 7, false, "0;30;47"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::sgr_parameters(pen(c.fg, c.bg, c.blink)), c.sgr);
}

TEST(Renderer, OnlyWhatChangedIsSent) {
  Renderer renderer;
  Screen screen;
  Damage damage;
  renderer.start();
  screen.clear(pen(7, 0), damage);
  write(screen, damage, "Hello", pen(7, 0));
  // This first picture is searched for parts only; the later renders are compared whole, since by
  // then the terminal's state is known.
  const std::string first = renderer.render(screen, damage);
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(first.find("Hello"), std::string::npos);
  // Nothing changed: nothing sent.
  EXPECT_EQ(renderer.render(screen, damage), "");
  // One cell changed: a move and the cell, in the colours already set.
  screen.move_to(1, 2);
  write(screen, damage, "a", pen(7, 0));
  // The match is exact, so a repeated colour sequence would fail it as surely as a repainted
  // neighbour. Row and column count from 1.
  EXPECT_EQ(renderer.render(screen, damage), "\x1b[1;2Ha");
}

TEST(Renderer, ClearOfTheSamePictureSendsNothing) {
  Renderer renderer;
  Screen screen;
  Damage damage;
  renderer.start();
  screen.clear(pen(7, 0), damage);
  write(screen, damage, "Menu", pen(14, 4));
  renderer.render(screen, damage);
  // The clear and the rewrite end in the picture already sent. An empty result therefore needs a
  // comparison of final cells with what the terminal shows, not a replay of the calls.
  screen.clear(pen(7, 0), damage);
  write(screen, damage, "Menu", pen(14, 4));
  EXPECT_EQ(renderer.render(screen, damage), "");
}

TEST(Renderer, ScrollOfTheTextAreaIsOneSequence) {
  Renderer renderer;
  Screen screen;
  Damage damage;
  renderer.start();
  screen.clear(pen(7, 0), damage);
  renderer.render(screen, damage);
  screen.move_to(24, 1);
  // Each line end on row 24 scrolls the text area by one. The three must add up to a single scroll
  // by 3, with no blank rows repainted.
  for (int i = 0; i < 3; ++i) screen.line_end(pen(7, 0), damage);
  EXPECT_EQ(renderer.render(screen, damage), "\x1b[3S");
}

TEST(Renderer, LogBytesNeverReachTheTerminalAsControls) {
  for (Charset charset : {Charset::utf8, Charset::cp437}) {
    Renderer renderer(charset);
    Screen screen;
    Damage damage;
    renderer.start();
    screen.clear(pen(7, 0), damage);
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    write(screen, damage, every, pen(7, 0));
    const std::string out = renderer.render(screen, damage);
    // Every ESC in the output begins a sequence of the renderer's own, and
    // no other byte below 32 (or 127) is sent.
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Without the unsigned type, bytes from 128 up could be negative and fail the check for 32
      // or more below.
      const unsigned char c = static_cast<unsigned char>(out[i]);
      if (c == 0x1b) {
        // An ESC as the last byte would leave nothing to look at, so this stops the test before
        // the index runs past the output.
        ASSERT_LT(i + 1, out.size());
        EXPECT_EQ(out[i + 1], '[') << "charset " << static_cast<int>(charset);
      } else {
        EXPECT_TRUE(c >= 32 && c != 127) << "byte " << int(c) << " charset " << static_cast<int>(charset);
      }
    }
  }
}

// Code page 437 has pictures for control bytes, which UTF-8 can send as characters of their own.
// Sent raw, 0x1B would start an escape sequence, so that charset gets a dot instead. Byte 0 is a
// blank in both.
TEST(Renderer, GlyphsAsUtf8OrRawCp437) {
  const struct {
    Charset charset;
    std::uint8_t byte;
    const char* out;
  } cases[] = {
      {Charset::utf8, 0xDA, "┌"}, {Charset::utf8, 0xC4, "─"}, {Charset::utf8, 0x01, "☺"},
      {Charset::utf8, 0x1B, "←"}, {Charset::utf8, 0x7F, "⌂"}, {Charset::utf8, 'A', "A"},
      {Charset::utf8, 0x00, " "}, {Charset::cp437, 0xDA, "\xDA"}, {Charset::cp437, 0x1B, "."},
      {Charset::cp437, 0x07, "."}, {Charset::cp437, 0x00, " "},  {Charset::cp437, 'A', "A"},
  };
  for (const auto& c : cases) {
    Renderer renderer(c.charset);
    std::string out;
    renderer.append_glyph(out, c.byte);
    EXPECT_EQ(out, c.out) << int(c.byte);
  }
}

TEST(Renderer, UnknownCellsAreLeftAloneAndWrittenOnesAlwaysSent) {
  Renderer renderer;
  Screen screen;
  Damage damage;
  renderer.start();
  screen.clear(pen(7, 0), damage);
  write(screen, damage, "x", pen(7, 0));
  renderer.render(screen, damage);
  // Another program drew on the terminal: nothing of the model is known.
  screen.forget(damage);
  // Only the cursor is hidden again; no cell is painted over.
  EXPECT_EQ(renderer.render(screen, damage), "\x1b[?25l");
  // A blank written where the other program may have drawn goes out.
  screen.move_to(1, 1);
  // Position 1,1 held the x before the screen was forgotten. A blank counts as a written cell
  // here, and must not be skipped as if the terminal were known to be empty there.
  write(screen, damage, " ", pen(7, 0));
  EXPECT_NE(renderer.render(screen, damage).find(' '), std::string::npos);
}

TEST(Renderer, SmallTerminalShowsOneLineThenRepaints) {
  Renderer renderer;
  Screen screen;
  Damage damage;
  renderer.start();
  screen.clear(pen(7, 0), damage);
  write(screen, damage, "Menu", pen(7, 0));
  // Rows come first, then columns; both are below the minimum here.
  renderer.set_size(20, 60);
  const std::string small = renderer.render(screen, damage);
  EXPECT_NE(small.find("at least 80 columns by 25 rows"), std::string::npos);
  EXPECT_EQ(small.find("Menu"), std::string::npos);
  // The notice goes out once, not at every render.
  EXPECT_EQ(renderer.render(screen, damage), "");
  // Exactly 25 by 80 is enough. Nothing is written to the screen in between, so the change of size
  // alone has to bring the whole picture back.
  renderer.set_size(25, 80);
  EXPECT_NE(renderer.render(screen, damage).find("Menu"), std::string::npos);
}

TEST(Renderer, CursorShownOnlyWhenTheModelShowsIt) {
  Renderer renderer;
  Screen screen;
  Damage damage;
  EXPECT_NE(renderer.start().find("\x1b[?25l"), std::string::npos);
  screen.clear(pen(7, 0), damage);
  renderer.render(screen, damage);
  screen.move_to(24, 9);
  screen.set_cursor(true, console::CursorShape::underline);
  // Shape and position go out before the cursor is shown, so it never appears in the wrong place
  // or form. The next render changes the shape alone and sends just that.
  EXPECT_EQ(renderer.render(screen, damage), "\x1b[4 q\x1b[24;9H\x1b[?25h");
  screen.set_cursor(true, console::CursorShape::block);
  EXPECT_EQ(renderer.render(screen, damage), "\x1b[2 q");
  screen.set_cursor(false);
  EXPECT_EQ(renderer.render(screen, damage), "\x1b[?25l");
  // Handing back: cursor where the model has it, default shape, shown.
  const std::string finish = renderer.finish(screen);
  EXPECT_NE(finish.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(finish.find("\x1b[0 q"), std::string::npos);
  // This sequence gives the scrolling region back its full height; otherwise whatever uses the
  // terminal next could scroll only part of it.
  EXPECT_NE(finish.find("\x1b[r"), std::string::npos);
}

}  // namespace
