/*
 * Compares the screen model with shown_, its record of the terminal's cells, and returns the
 * escape sequences and glyphs for what differs. render first replays the clears and scrolls noted
 * in the damage, then writes the changed cells, then settles the cursor. Position, colours and
 * cursor state are remembered too, and code that emits a sequence must update the matching record,
 * or later output lands in the wrong place or colour. The caller has to send the returned strings
 * complete and in order.
 */
#include "platform/renderer.h"

#include <algorithm>

#include "console/cp437.h"

namespace platform {
namespace {

using console::Cell;
using console::screen_columns;
using console::screen_rows;
using console::text_rows;

// PC colour numbers 0-7 in ANSI order: blue is 4 there, red 1, brown 3.
constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int index(int row, int column) { return (row - 1) * screen_columns + (column - 1); }

bool same_colors(const Cell& a, const Cell& b) {
  return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink;
}

}  // namespace

// The leading 0 resets all attributes, so a result stands alone and blink needs no code to end it.
// Colour 14 on 12 gives 0;93;41: 14 - 8 = 6 maps to 3, and 12 & 7 = 4 maps to 1.
std::string sgr_parameters(const Cell& cell) {
  std::string p = "0;";
  const int fg = cell.fg & 15;
  p += std::to_string(fg < 8 ? 30 + ansi[fg] : 90 + ansi[fg - 8]);
  p += ';';
  p += std::to_string(40 + ansi[cell.bg & 7]);
  if (cell.blink) p += ";5";
  return p;
}

std::string Renderer::start() {
  invalidate();
  cursor_visible_ = false;
  return "\x1b[?7l\x1b[1;24r\x1b[?25l";
}

std::string Renderer::finish(const console::Screen& screen) {
  std::string out;
  if (!too_small()) {
    move_cursor(out, screen.row(), std::min(screen.column(), screen_columns));
  }
  // Resetting the scroll region sends the cursor home, so the position is saved before it and
  // restored after. The restore also brings back the saved attributes, so the colour reset has to
  // follow it. The literals are split because a digit right after \x1b would be read as part of
  // the hex escape.
  out += "\x1b" "7\x1b[r\x1b" "8\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h";
  invalidate();
  return out;
}

void Renderer::invalidate() {
  for (Shown& s : shown_) s.known = false;
  // No real cell is in row 0, so the next move_cursor sends a full position.
  cursor_row_ = cursor_column_ = 0;
  pen_.reset();
  cursor_visible_.reset();
  cursor_shape_.reset();
}

void Renderer::set_size(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  showing_size_notice_ = false;
  invalidate();
}

void Renderer::append_glyph(std::string& out, std::uint8_t ch) const {
  if (charset_ == Charset::utf8) {
    console::cp437::append_utf8(out, console::cp437::to_unicode(ch));
  } else if (ch == 0 || ch == 255) {
    out += ' ';
  } else if (ch < 32 || ch == 127) {
    // No safe encoding on a CP437 terminal: a raw control would act.
    out += '.';
  } else {
    out += static_cast<char>(ch);
  }
}

void Renderer::move_cursor(std::string& out, int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  if (row == cursor_row_ && column == 1) {
    out += '\r';
  } else if (column == 1 && row == 1) {
    out += "\x1b[H";
  } else if (row == cursor_row_ && column > cursor_column_ && cursor_column_ > 0) {
    out += "\x1b[" + std::to_string(column - cursor_column_) + 'C';
  } else {
    out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

void Renderer::set_pen(std::string& out, const Cell& cell) {
  if (pen_ && same_colors(*pen_, cell)) return;
  out += "\x1b[" + sgr_parameters(cell) + 'm';
  pen_ = cell;
}

void Renderer::apply(std::string& out, const console::Damage::Op& op, int scrolls) {
  // The terminal fills cleared and scrolled-in cells with its current background, so the pen must
  // take the blank's colours first.
  set_pen(out, op.blank);
  if (op.kind == console::Damage::Op::Kind::clear) {
    out += "\x1b[2J";
    for (Shown& s : shown_) s = {op.blank, true};
    return;
  }
  // Scrolling by more than the text area's height leaves just blanks; the cap also keeps the
  // iterators below inside shown_.
  const int n = std::min(scrolls, text_rows);
  out += "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + 'S';
  auto text_end = shown_.begin() + text_rows * screen_columns;
  // With n = 3, row 4 moves to row 1 and so on, and the last three text rows become blanks; what
  // lies below the text area stays.
  std::move(shown_.begin() + n * screen_columns, text_end, shown_.begin());
  std::fill(text_end - n * screen_columns, text_end, Shown{op.blank, true});
}

std::string Renderer::render(const console::Screen& screen, console::Damage& damage) {
  std::string out;
  if (damage.unknown) invalidate();
  if (too_small()) {
    // Dropping the damage loses nothing: a larger size arrives through set_size, which makes every
    // cell unknown, so the next frame is painted from the model.
    damage.clear();
    if (!showing_size_notice_) {
      out += "\x1b[0m\x1b[2J\x1b[H\x1b[?25lPlease make the window at least 80 columns by 25 rows.";
      showing_size_notice_ = true;
      invalidate();
      cursor_visible_ = false;
    }
    return out;
  }
  // Replay clears and scrolls; a run of scrolls with one blank is one
  // sequence. A clear with nothing after it but cell changes is skipped
  // when writing the changed cells costs less than repainting on a blank
  // screen (a redraw of the same picture then sends almost nothing).
  const auto& ops = damage.ops;
  std::size_t first = 0;
  const bool only_clears = std::all_of(ops.begin(), ops.end(), [](const console::Damage::Op& op) {
    return op.kind == console::Damage::Op::Kind::clear;
  });
  if (only_clears && !ops.empty()) {
    const Cell& blank = ops.back().blank;
    std::size_t without = 0, with = 0;
    for (int r = 1; r <= screen_rows; ++r)
      for (int c = 1; c <= screen_columns; ++c) {
        const Cell& cell = screen.at(r, c);
        const Shown& s = shown_[index(r, c)];
        if (!s.known || !(s.cell == cell)) ++without;
        if (!(cell == blank)) ++with;
      }
    // With 5 changed cells and 900 that are not blank, no clear is replayed. In the other case the
    // last clear is enough, as it wipes out the earlier ones.
    first = without <= with ? ops.size() : ops.size() - 1;
  }
  for (std::size_t i = first; i < ops.size();) {
    std::size_t j = i + 1;
    if (ops[i].kind == console::Damage::Op::Kind::scroll)
      while (j < ops.size() && ops[j].kind == ops[i].kind && ops[j].blank == ops[i].blank) ++j;
    apply(out, ops[i], static_cast<int>(j - i));
    i = j;
  }
  damage.clear();

  for (int r = 1; r <= screen_rows; ++r) {
    for (int c = 1; c <= screen_columns; ++c) {
      const Cell& cell = screen.at(r, c);
      Shown& s = shown_[index(r, c)];
      if (!cell.known || (s.known && s.cell == cell)) continue;
      // A short gap of cells already shown in the current colours is
      // cheaper written again than jumped over.
      if (r == cursor_row_ && c > cursor_column_ && c - cursor_column_ <= 3 && pen_) {
        // With the cursor on column 10 and the next change on 13, three one-byte glyphs replace
        // the four bytes of a jump by 3.
        bool same = true;
        for (int g = cursor_column_; g < c && same; ++g)
          same = screen.at(r, g).known && same_colors(screen.at(r, g), *pen_);
        if (same) {
          for (int g = cursor_column_; g < c; ++g) append_glyph(out, screen.at(r, g).ch);
          cursor_column_ = c;
        }
      }
      move_cursor(out, r, c);
      set_pen(out, cell);
      append_glyph(out, cell.ch);
      s = {cell, true};
      // Without auto-wrap the cursor stays on column 80 after writing there.
      if (c < screen_columns) cursor_column_ = c + 1;
    }
  }

  if (screen.cursor_visible()) {
    if (cursor_shape_ != screen.cursor_shape()) {
      out += screen.cursor_shape() == console::CursorShape::block ? "\x1b[2 q" : "\x1b[4 q";
      cursor_shape_ = screen.cursor_shape();
    }
    move_cursor(out, screen.row(), std::min(screen.column(), screen_columns));
    // An empty optional is unequal to both true and false, so an unknown state sends the sequence.
    if (cursor_visible_ != true) out += "\x1b[?25h";
    cursor_visible_ = true;
  } else if (cursor_visible_ != false) {
    out += "\x1b[?25l";
    cursor_visible_ = false;
  }
  return out;
}

}  // namespace platform
