#include "support/test_terminal.h"

#include <algorithm>

#include "console/cp437.h"

namespace support {
namespace {

// From the model's colour numbers to ANSI order: the bits for 1 and 4 change places, so 1 becomes
// 4 and 3 becomes 6, while 0, 2, 5 and 7 stay.
constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string describe(const TermCell& c) {
  return "U+" + std::to_string(static_cast<unsigned>(c.ch)) + " fg " + std::to_string(c.fg) +
         (c.bold ? " bold" : "") + (c.underline ? " underline" : "") + " bg " +
         std::to_string(c.bg) + (c.reverse ? " reverse" : "") + (c.blink ? " blink" : "");
}

}  // namespace

std::string differences(const console::Screen& screen, const TestTerminal& terminal,
                        const terminal::TerminalCodes& codes) {
  const terminal::TerminalProfile& profile = codes.profile();
  std::string out;
  int count = 0;
  auto note = [&](const std::string& line) {
    if (count++ < 8) out += line + "\n";
  };
  auto at = [](int r, int c) { return "row " + std::to_string(r) + " column " + std::to_string(c) + ": "; };
  for (int r = 1; r <= console::screen_rows; ++r) {
    for (int c = 1; c <= console::screen_columns; ++c) {
      const console::Cell& want = screen.at(r, c);
      // What another program left is the terminal's to show.
      if (want.foreign) continue;
      const TermCell got = terminal.cell(r, c);
      const bool blank = codes.blank(want.ch);
      // A terminal that wraps at once never has its bottom right cell
      // written; it is erased in its colours where it can be.
      const bool corner =
          r == console::screen_rows && c == console::screen_columns && profile.wraps_at_once();
      const std::string& glyph = codes.glyph(want.ch);
      const char32_t ch = profile.charset == terminal::Charset::utf8
                              ? console::cp437::to_unicode(want.ch)
                              : console::cp437::to_unicode(static_cast<std::uint8_t>(glyph[0]));
      if (!corner && got.ch != ch)
        note(at(r, c) + "glyph U+" + std::to_string(static_cast<unsigned>(ch)) + ", shows " +
             describe(got));
      if (profile.colors == 0) {
        // The PC's monochrome rule, where the entry has the attribute: on
        // the grey background reverse video, whatever the foreground;
        // elsewhere a bright foreground bold and blue on black underlined.
        // A blank shows its reverse video and its underline.
        const bool grey = (want.bg & 7) == 7;
        const int fg = want.fg & 15;
        const bool reverse = grey && !profile.rev.empty();
        const bool bold = !grey && fg >= 8 && !profile.bold.empty();
        const bool underline =
            !grey && (fg & 7) == 1 && (want.bg & 7) == 0 && !profile.smul.empty();
        const bool blinking = want.blink && !profile.blink.empty();
        if (got.reverse != reverse || got.underline != underline)
          note(at(r, c) + (reverse ? "reverse" : "not reverse") +
               (underline ? ", underlined" : ", not underlined") + ", shows " + describe(got));
        if (!blank && !corner && (got.bold != bold || got.blink != blinking))
          note(at(r, c) + (bold ? "bold" : "not bold") + (blinking ? ", blinking" : ", steady") +
               ", shows " + describe(got));
        continue;
      }
      if (corner && !(profile.bce && !profile.el.empty())) continue;
      if (got.bg != ansi[want.bg & 7])
        note(at(r, c) + "background " + std::to_string(ansi[want.bg & 7]) + ", shows " + describe(got));
      if (corner) continue;
      if (blank) {
        // Some terminals draw the cursor in a cell's foreground.
        if (got.fg < 0) note(at(r, c) + "blank in the terminal's own foreground, shows " + describe(got));
        continue;
      }
      const int fg = want.fg & 15;
      const bool bright_shown = profile.colors >= 16 || !profile.bold.empty();
      const int expected = ansi[fg & 7] + (fg >= 8 && bright_shown ? 8 : 0);
      const bool brightened = got.bold && terminal.brightens_bold() && got.fg >= 0 && got.fg < 8;
      const int shown = got.fg + (brightened ? 8 : 0);
      if (shown != expected)
        note(at(r, c) + "foreground " + std::to_string(expected) + ", shows " + describe(got));
      if (!profile.blink.empty() && got.blink != want.blink)
        note(at(r, c) + (want.blink ? "blinking" : "steady") + ", shows " + describe(got));
    }
  }
  const TermCursor cursor = terminal.cursor();
  // A cursor that cannot be hidden must stand where the model has it too.
  if (screen.cursor_visible() || profile.civis.empty()) {
    const int column = std::min(screen.column(), console::screen_columns);
    if (cursor.row != screen.row() || cursor.column != column)
      note("cursor at " + std::to_string(screen.row()) + "," + std::to_string(column) + ", shows " +
           std::to_string(cursor.row) + "," + std::to_string(cursor.column));
  }
  if (screen.cursor_visible()) {
    if (!profile.cnorm.empty() && !cursor.visible) note("cursor hidden, should show");
    const int shape = screen.cursor_shape() == console::CursorShape::block ? 2 : 4;
    if (!profile.ss.empty() && cursor.shape != shape)
      note("cursor shape " + std::to_string(cursor.shape) + ", should be " + std::to_string(shape));
  } else if (!profile.civis.empty() && cursor.visible) {
    note("cursor shown, should be hidden");
  }
  if (count > 8) out += "... " + std::to_string(count - 8) + " more\n";
  return out;
}

}  // namespace support
