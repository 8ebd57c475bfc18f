// The 80x25 screen model: cells, cursor and the rules by which bytes act on
// them. Rows and columns count from 1; column 81 is the pending-wrap state.
// Rows 1 to 24 are the text area that line ends scroll; row 25 lies outside.
#pragma once

#include <array>
#include <cstdint>
#include <string>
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

  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t { underline, block };

// What happened to the screen since the terminal last showed it, beyond
// cell contents, so that a clear or a scroll goes out as one sequence.
struct Damage {
  struct Op {
    enum class Kind : std::uint8_t { clear, scroll } kind;
    Cell blank;  // the cell that fills what the operation blanks
  };
  std::vector<Op> ops;
  bool unknown = false;  // what the terminal shows is unknown (another program ran)

  void clear() {
    ops.clear();
    unknown = false;
  }
};

class Screen {
 public:
  Screen();

  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }
  Cell& at(int row, int column) { return cells_[index(row, column)]; }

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
  // Another program had the terminal. The system relies on it leaving the
  // screen cleared in 7 on 0 (its "cls"), so that is what the model holds
  // now; what the terminal shows is unknown until it is painted again.
  void taken_back(Damage& damage);

  // Dumps for tests and diagnostics.
  std::string row_text(int row) const;  // UTF-8 of the row's glyphs
  std::string row_bytes(int row) const; // the row's raw bytes
  std::string row_colors(int row) const;  // per cell: fg as 0-f (g-v when blinking), bg as 0-7
  std::string dump() const;               // all rows as text, one per line

  // Equal when they show the same: cells, cursor and its visibility.
  friend bool operator==(const Screen& a, const Screen& b);

 private:
  // The text area's rows are a ring, so a scroll moves no cells.
  int index(int row, int column) const {
    const int physical = row > text_rows ? row - 1 : (row - 1 + top_) % text_rows;
    return physical * screen_columns + (column - 1);
  }
  void scroll_text_area(const Cell& pen, Damage& damage);

  std::array<Cell, screen_rows * screen_columns> cells_{};
  int top_ = 0;  // the ring slot that holds row 1
  int row_ = 1;
  int column_ = 1;
  bool cursor_visible_ = false;
  CursorShape cursor_shape_ = CursorShape::underline;
};

}  // namespace console
