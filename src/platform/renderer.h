// Turns the screen model into the bytes that make an xterm-like terminal
// show it. Pure: it keeps what it believes the terminal shows and emits only
// the difference, with no redundant cursor moves or colour changes. Rows
// 1-24 of the terminal are a scroll region, so a scroll of the text area is
// one sequence.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/screen.h"
#include "platform/charset.h"

namespace platform {

class Renderer {
 public:
  explicit Renderer(Charset charset = Charset::utf8) : charset_(charset) {}

  // Sequences that prepare the terminal: no auto-wrap, the scroll region,
  // the cursor hidden. Everything shown is then unknown.
  std::string start();
  // Sequences that hand the terminal back with the screen as it is: the
  // cursor on the model's cursor cell, shown in the terminal's default
  // shape, scroll region and attributes reset without moving it.
  std::string finish(const console::Screen& screen);
  // The bytes that bring the terminal from the last frame to `screen`.
  std::string render(const console::Screen& screen, console::Damage& damage);
  // The terminal's content is unknown (resized, another program ran).
  void invalidate();
  // The terminal's size; below 80x25 only a line asking for more room shows.
  void set_size(int rows, int columns);
  bool too_small() const { return rows_ < console::screen_rows || columns_ < console::screen_columns; }

  // One glyph as it goes to the terminal.
  void append_glyph(std::string& out, std::uint8_t ch) const;

 private:
  struct Shown {
    console::Cell cell;
    bool known = false;
  };
  void move_cursor(std::string& out, int row, int column);
  void set_pen(std::string& out, const console::Cell& cell);
  void apply(std::string& out, const console::Damage::Op& op, int scrolls);

  Charset charset_;
  std::array<Shown, console::screen_rows * console::screen_columns> shown_{};
  int cursor_row_ = 0;  // 0: unknown
  int cursor_column_ = 0;
  std::optional<console::Cell> pen_;  // the terminal's current attributes, when known
  std::optional<bool> cursor_visible_;
  std::optional<console::CursorShape> cursor_shape_;
  int rows_ = console::screen_rows;
  int columns_ = console::screen_columns;
  bool showing_size_notice_ = false;
};

// The SGR parameters of a PC colour pair, ANSI order: "0;31;44", "0;93;41;5".
std::string sgr_parameters(const console::Cell& cell);

}  // namespace platform
