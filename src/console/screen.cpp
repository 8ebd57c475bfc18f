/*
 * Keeps the text screen as a grid of cells with a cursor, and notes each change in a Damage that
 * the caller passes in, so a display can be brought up to date from it. Rows reach their cells
 * through a slot table, so a scroll renumbers slots instead of moving cells. Each slot also has an
 * extent: cells past it are not stored yet and stand for the slot's fill, which makes clearing
 * cheap. Writers go through writable and readers through row_cells, which both settle that debt
 * first. Column 81 means a wrap is pending until the next glyph.
 */
#include "console/screen.h"

#include <algorithm>
#include <cassert>

#include "console/cp437.h"

namespace console {

Screen::Screen() {
  for (std::size_t r = 0; r < slot_.size(); ++r) slot_[r] = static_cast<std::uint8_t>(r);
}

// Stores the fill in the cells past the extent, so the caller gets a whole row; what the screen
// shows stays the same although storage is written.
const Cell* Screen::row_cells(int row) const {
  const int slot = slot_[static_cast<std::size_t>(row - 1)];
  std::uint8_t& extent = extent_[static_cast<std::size_t>(slot)];
  if (extent < screen_columns) {
    std::fill(cells_.data() + cell_index(slot, extent + 1), cells_.data() + cell_index(slot, 1) + screen_columns,
              fill_[static_cast<std::size_t>(slot)]);
    extent = screen_columns;
  }
  return cells_.data() + cell_index(slot, 1);
}

// The extent covers the requested cells at once, so the caller must write all `count` of them.
// Only the gap before them is filled: with extent 10 and first 20, columns 11 to 19 get the fill.
Cell* Screen::writable(int row, int first, int count) {
  const int slot = slot_[static_cast<std::size_t>(row - 1)];
  std::uint8_t& extent = extent_[static_cast<std::size_t>(slot)];
  if (extent < first - 1)
    std::fill(cells_.data() + cell_index(slot, extent + 1), cells_.data() + cell_index(slot, first),
              fill_[static_cast<std::size_t>(slot)]);
  if (extent < first + count - 1) extent = static_cast<std::uint8_t>(first + count - 1);
  return cells_.data() + cell_index(slot, first);
}

void Screen::blank_all(const Cell& blank) {
  fill_.fill(blank);
  extent_.fill(0);
  for (std::size_t r = 0; r < slot_.size(); ++r) slot_[r] = static_cast<std::uint8_t>(r);
}

void Screen::glyph(std::uint8_t ch, const Cell& pen, Damage& damage) {
  if (column_ > screen_columns) line_end(pen, damage);
  Cell& cell = *writable(row_, column_, 1);
  cell = pen;
  cell.ch = ch;
  damage.touch(row_, column_, column_);
  ++column_;
}

// Returns how many times the text area scrolled. Five bytes from column 79 put two on this row,
// wrap, and leave the cursor at column 4; a row filled exactly leaves the wrap pending.
int Screen::glyphs(std::string_view bytes, const Cell& pen, Damage& damage) {
  int scrolled = 0;
  while (!bytes.empty()) {
    if (column_ > screen_columns) {
      // Counted before line_end, which changes row_; rows 24 and 25 both scroll.
      if (row_ >= text_rows) ++scrolled;
      line_end(pen, damage);
    }
    const std::size_t room = static_cast<std::size_t>(screen_columns + 1 - column_);
    const std::size_t count = bytes.size() < room ? bytes.size() : room;
    Cell* cell = writable(row_, column_, static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i, ++cell) {
      *cell = pen;
      cell->ch = static_cast<std::uint8_t>(bytes[i]);
    }
    damage.touch(row_, column_, column_ + static_cast<int>(count) - 1);
    column_ += static_cast<int>(count);
    bytes.remove_prefix(count);
  }
  return scrolled;
}

void Screen::line_end(const Cell& pen, Damage& damage) {
  column_ = 1;
  if (row_ < text_rows) {
    ++row_;
  } else {
    // Row 24 scrolls the text area and stays; row 25 scrolls it and moves up.
    scroll_text_area(pen, damage);
    row_ = text_rows;
  }
}

// The first blank is written even on a stop, so column 9 goes on to 17. Only that blank can wrap,
// so its scroll count is the whole result.
int Screen::tab(const Cell& pen, Damage& damage) {
  // A pending wrap moves to the next row first; then blanks up to the next
  // stop, or to column 80 from columns 74 to 80.
  int scrolled = glyphs(" ", pen, damage);
  while (column_ <= screen_columns && (column_ - 1) % 8 != 0) glyph(' ', pen, damage);
  return scrolled;
}

void Screen::clear(const Cell& pen, Damage& damage) {
  Cell blank = pen;
  blank.ch = ' ';
  blank_all(blank);
  row_ = 1;
  column_ = 1;
  // What came before a clear no longer matters to the terminal.
  damage.cleared = blank;
  damage.scrolls.clear();
  ++damage.operations;
  damage.touch_all();
}

void Screen::move_to(int row, int column) {
  assert(row >= 1 && row <= screen_rows && column >= 1 && column <= screen_columns);
  row_ = row;
  column_ = column;
}

// None of the four cursor steps scrolls, or enters or leaves row 25.
void Screen::cursor_right() {
  if (column_ < screen_columns) {
    ++column_;
  } else if (row_ < text_rows) {
    column_ = 1;
    ++row_;
  } else {
    column_ = screen_columns;
  }
}

void Screen::cursor_left() {
  if (column_ > screen_columns) column_ = screen_columns;
  if (column_ > 1) {
    --column_;
  } else if (row_ > 1 && row_ < screen_rows) {
    column_ = screen_columns;
    --row_;
  }
}

void Screen::cursor_up() {
  if (column_ > screen_columns) column_ = screen_columns;
  if (row_ > 1 && row_ < screen_rows) --row_;
}

void Screen::cursor_down() {
  if (column_ > screen_columns) column_ = screen_columns;
  if (row_ < text_rows) ++row_;
}

// The cursor stays where it was; placing it is left to the caller.
void Screen::cleared_by_other(bool as_shown, Damage& damage) {
  blank_all(Cell{});
  damage.clear();
  if (as_shown) return;
  damage.unknown = true;
  damage.touch_all();
}

// No row is touched, so nothing is marked for painting over the other program's output.
void Screen::drawn_by_other(Damage& damage) {
  Cell foreign;
  foreign.foreign = true;
  blank_all(foreign);
  damage.clear();
  damage.unknown = true;
}

void Screen::scroll_text_area(const Cell& pen, Damage& damage) {
  Cell blank = pen;
  blank.ch = ' ';
  // Row 1's slot becomes row 24, blank.
  const std::uint8_t slot = slot_[0];
  // Row 25 keeps its slot, being outside the copied range.
  std::copy(slot_.begin() + 1, slot_.begin() + text_rows, slot_.begin());
  slot_[text_rows - 1] = slot;
  fill_[slot] = blank;
  extent_[slot] = 0;
  // Damage is kept by row, so it has to move up with the text.
  std::copy(damage.rows.begin() + 1, damage.rows.begin() + text_rows, damage.rows.begin());
  damage.rows[text_rows - 1] = {1, screen_columns};
  if (damage.operations < Damage::operation_limit) {
    ++damage.operations;
    // After a clear the scroll need not be replayed, as the rows are drawn anew on a blank screen.
    if (!damage.cleared) damage.scrolls.push_back(blank);
  } else {
    damage.unknown = true;
  }
}

// Compares by row and column, so a different slot order does not matter.
bool operator==(const Screen& a, const Screen& b) {
  for (int r = 1; r <= screen_rows; ++r)
    for (int c = 1; c <= screen_columns; ++c)
      if (!(a.at(r, c) == b.at(r, c))) return false;
  return a.row_ == b.row_ && a.column_ == b.column_ && a.cursor_visible_ == b.cursor_visible_ &&
         a.cursor_shape_ == b.cursor_shape_;
}

std::string Screen::row_text(int row) const {
  std::string out;
  for (int c = 1; c <= screen_columns; ++c) cp437::append_utf8(out, cp437::to_unicode(at(row, c).ch));
  return out;
}

std::string Screen::row_bytes(int row) const {
  std::string out;
  for (int c = 1; c <= screen_columns; ++c) out += static_cast<char>(at(row, c).ch);
  return out;
}

// Two characters a cell, foreground then background: 7 on 0 gives "70", or "n0" when blinking.
std::string Screen::row_colors(int row) const {
  static constexpr char steady[] = "0123456789abcdef";
  static constexpr char blinking[] = "ghijklmnopqrstuv";
  std::string out;
  for (int c = 1; c <= screen_columns; ++c) {
    const Cell& cell = at(row, c);
    if (cell.foreign) {
      out += "..";
      continue;
    }
    out += cell.blink ? blinking[cell.fg & 15] : steady[cell.fg & 15];
    out += steady[cell.bg & 7];
  }
  return out;
}

std::string Screen::dump() const {
  std::string out;
  for (int r = 1; r <= screen_rows; ++r) {
    out += row_text(r);
    out += '\n';
  }
  return out;
}

}  // namespace console
