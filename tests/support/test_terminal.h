// Terminals for the tests to play the renderer's bytes on, and the cell by
// cell comparison of what one shows with the screen model. Rows and columns
// count from 1; colours are in ANSI order, -1 for the terminal's own.
#pragma once

#include <string>
#include <string_view>

#include "console/screen.h"
#include "terminal/terminal_codes.h"

namespace support {

struct TermCell {
  char32_t ch = ' ';
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
};

struct TermCursor {
  int row = 1;
  int column = 1;
  bool visible = true;
  int shape = 0;  // as DECSCUSR numbers it: 0 the terminal's own, 2 block, 4 underline
};

class TestTerminal {
 public:
  virtual ~TestTerminal() = default;
  virtual void feed(std::string_view bytes) = 0;
  virtual TermCell cell(int row, int column) const = 0;
  virtual TermCursor cursor() const = 0;
  virtual int bells() const = 0;
  // The sequences it does not know, one a line; empty when all were its own.
  virtual std::string errors() const { return {}; }
  // Bold shows colours 0-7 as their bright kin, 8-15 (xterm, PuTTY, the
  // Linux console); not so in VTE or kitty by default.
  virtual bool brightens_bold() const { return true; }
};

// Where `terminal` does not show `screen` as a terminal of the profile of
// `codes` can:
// the glyph of every cell, its background, and the foreground and blinking
// of every cell that is not blank (without colours, the attributes that the
// PC's monochrome rule gives them); the cursor's place when shown or when
// the profile cannot hide it, its visibility and shape where the profile
// can set them. One line per
// difference (the first few); empty when it shows the model.
std::string differences(const console::Screen& screen, const TestTerminal& terminal,
                        const terminal::TerminalCodes& codes);

}  // namespace support
