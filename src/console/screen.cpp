#include "console/screen.h"

#include <algorithm>
#include <cassert>

#include "console/cp437.h"

namespace console {

Screen::Screen() = default;

void Screen::glyph(std::uint8_t ch, const Cell& pen, Damage& damage) {
  if (column_ > screen_columns) line_end(pen, damage);
  Cell& cell = at(row_, column_);
  cell = pen;
  cell.ch = ch;
  ++column_;
}

int Screen::glyphs(std::string_view bytes, const Cell& pen, Damage& damage) {
  int scrolled = 0;
  while (!bytes.empty()) {
    if (column_ > screen_columns) {
      if (row_ >= text_rows) ++scrolled;
      line_end(pen, damage);
    }
    const std::size_t room = static_cast<std::size_t>(screen_columns + 1 - column_);
    const std::size_t count = bytes.size() < room ? bytes.size() : room;
    Cell* cell = &at(row_, column_);
    for (std::size_t i = 0; i < count; ++i, ++cell) {
      *cell = pen;
      cell->ch = static_cast<std::uint8_t>(bytes[i]);
    }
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
  std::fill(cells_.begin(), cells_.end(), blank);
  top_ = 0;
  row_ = 1;
  column_ = 1;
  damage.ops.push_back({Damage::Op::Kind::clear, blank});
}

void Screen::move_to(int row, int column) {
  assert(row >= 1 && row <= screen_rows && column >= 1 && column <= screen_columns);
  row_ = row;
  column_ = column;
}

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

void Screen::taken_back(Damage& damage) {
  std::fill(cells_.begin(), cells_.end(), Cell{});
  top_ = 0;
  damage.ops.clear();
  damage.unknown = true;
}

void Screen::scroll_text_area(const Cell& pen, Damage& damage) {
  Cell blank = pen;
  blank.ch = ' ';
  // Row 1's slot becomes row 24.
  Cell* slot = &cells_[static_cast<std::size_t>(top_) * screen_columns];
  std::fill(slot, slot + screen_columns, blank);
  top_ = (top_ + 1) % text_rows;
  // Past a screenful of scrolls the terminal is repainted instead.
  if (damage.ops.size() < 64)
    damage.ops.push_back({Damage::Op::Kind::scroll, blank});
  else
    damage.unknown = true;
}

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

std::string Screen::row_colors(int row) const {
  static constexpr char steady[] = "0123456789abcdef";
  static constexpr char blinking[] = "ghijklmnopqrstuv";
  std::string out;
  for (int c = 1; c <= screen_columns; ++c) {
    const Cell& cell = at(row, c);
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
