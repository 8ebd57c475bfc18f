// The 80x25 screen model: cells, cursor and the rules by which bytes act on
// them. Rows and columns count from 1; column 81 is the pending-wrap state.
// Rows 1 to 24 are the text area that line ends scroll; row 25 lies outside.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

namespace console {

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;
inline constexpr int text_rows = 24;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;  // 0-15
  std::uint8_t bg = 0;  // 0-7
  bool blink = false;
  // What another program left there, which the system has not written since.
  bool foreign = false;

  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t { underline, block };

// What happened to the screen since the terminal last showed it: a clear
// or scrolls, so that they go out as one sequence each, and per row the
// span of columns written since, so that a frame looks at nothing else.
// Row spans move up with a scroll of the text area, as the terminal's
// rows do when the scroll is sent.
struct Damage {
  struct Span {
    std::uint8_t first = 0;  // 0: nothing written in the row
    std::uint8_t last = 0;
  };
  std::optional<Cell> cleared;  // the blank of the last clear, if any
  std::vector<Cell> scrolls;    // the blank of each scroll since the start (none kept after a clear)
  int operations = 0;           // clears and scrolls recorded
  bool unknown = false;         // what the terminal shows is unknown (another program ran)
  std::array<Span, screen_rows> rows{};

  // Past a screenful of operations the terminal is repainted instead.
  static constexpr int operation_limit = 64;

  void touch(int row, int first, int last) {
    Span& span = rows[static_cast<std::size_t>(row - 1)];
    if (span.first == 0 || first < span.first) span.first = static_cast<std::uint8_t>(first);
    if (last > span.last) span.last = static_cast<std::uint8_t>(last);
  }
  void touch_all() { rows.fill({1, screen_columns}); }
  void clear() {
    cleared.reset();
    scrolls.clear();
    operations = 0;
    unknown = false;
    rows = {};
  }
};

class Screen {
 public:
  Screen();

  const Cell& at(int row, int column) const {
    const int slot = slot_[static_cast<std::size_t>(row - 1)];
    return column > extent_[static_cast<std::size_t>(slot)] ? fill_[static_cast<std::size_t>(slot)]
                                                             : cells_[cell_index(slot, column)];
  }
  // The row's 80 cells side by side.
  const Cell* row_cells(int row) const;

  int row() const { return row_; }
  int column() const { return column_; }  // 1-81
  bool cursor_visible() const { return cursor_visible_; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  void set_cursor(bool visible, CursorShape shape = CursorShape::underline) {
    cursor_visible_ = visible;
    cursor_shape_ = shape;
  }

  // The byte rules. `pen` is the cell that written and blanked cells take.
  void glyph(std::uint8_t ch, const Cell& pen, Damage& damage);
  // Bytes shown as glyphs, none acting; returns how many line ends that
  // took on rows 24 and 25 (each scrolled the text area).
  int glyphs(std::string_view bytes, const Cell& pen, Damage& damage);
  void line_end(const Cell& pen, Damage& damage);
  int tab(const Cell& pen, Damage& damage);  // returns the scrolls, as glyphs() does
  void clear(const Cell& pen, Damage& damage);
  void move_to(int row, int column);  // 1-25, 1-80; drops a pending wrap
  void home() { move_to(1, 1); }
  void cursor_right();
  void cursor_left();
  void cursor_up();
  void cursor_down();
  // Another program had the terminal and cleared it: the system relies on
  // its "cls" leaving the screen blank in 7 on 0. `as_shown`: it cleared it
  // exactly as the model is now, so nothing needs painting; otherwise what
  // the terminal shows is unknown until it is painted again.
  void cleared_by_other(bool as_shown, Damage& damage);
  // Another program drew on the terminal: every cell is foreign, neither
  // known nor to be painted over, until the system writes it.
  void drawn_by_other(Damage& damage);

  // Dumps for tests and diagnostics.
  std::string row_text(int row) const;  // UTF-8 of the row's glyphs
  std::string row_bytes(int row) const; // the row's raw bytes
  std::string row_colors(int row) const;  // per cell: fg as 0-f (g-v when blinking), bg as 0-7; ".." foreign
  std::string dump() const;               // all rows as text, one per line

  // Equal when they show the same: cells, cursor and its visibility.
  friend bool operator==(const Screen& a, const Screen& b);

 private:
  static std::size_t cell_index(int slot, int column) {
    return static_cast<std::size_t>(slot * screen_columns + column - 1);
  }
  // The cells of columns first to first + count - 1 of a row, to be written.
  Cell* writable(int row, int first, int count);
  void scroll_text_area(const Cell& pen, Damage& damage);
  void blank_all(const Cell& blank);

  // Each row's cells live in a slot; a scroll moves the text area's rows
  // through the map, not their cells. A slot holds its own cells up to its
  // extent and shows its fill beyond, so a row blanked by a clear or a
  // scroll is one fact until something is written in it.
  mutable std::array<Cell, screen_rows * screen_columns> cells_{};
  std::array<Cell, screen_rows> fill_{};
  mutable std::array<std::uint8_t, screen_rows> extent_{};
  std::array<std::uint8_t, screen_rows> slot_{};  // by row
  int row_ = 1;
  int column_ = 1;
  bool cursor_visible_ = false;
  CursorShape cursor_shape_ = CursorShape::underline;
};

}  // namespace console
