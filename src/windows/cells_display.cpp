#include "windows/cells_display.h"

#include <algorithm>
#include <string>

#include "console/cp437.h"

namespace platform {
namespace {

using console::screen_columns;
using console::screen_rows;

constexpr const wchar_t size_notice[] = L"Please make the window at least 80 columns by 25 rows.";

// With fg 7 and bg 1 this gives 0x17; bg 9 gives the same, as its high bit is dropped.
WORD attribute_of(const console::Cell& cell) {
  // The PC's attribute byte without its blink bit, which the console takes
  // for a bright background.
  return static_cast<WORD>((cell.fg & 15) | (cell.bg & 7) << 4);
}

CHAR_INFO info_of(const console::Cell& cell) {
  CHAR_INFO info{};
  info.Char.UnicodeChar = static_cast<WCHAR>(console::cp437::to_unicode(cell.ch));
  info.Attributes = attribute_of(cell);
  return info;
}

}  // namespace

CellsDisplay::CellsDisplay(ConsoleOutput& output, ConsoleKeyboard* keyboard)
    : output_(output), keyboard_(keyboard) {
  int rows = 25, columns = 80;
  COORD origin{};
  window(rows, columns, origin);
  place_cursor(last_, false);
}

CellsDisplay::~CellsDisplay() {
  if (!released_) {
    // The last screen stays, in a window too small for it as far as the
    // console has room, instead of the line asking for more.
    draw(last_, /*whatever_the_size=*/true);
    place_cursor(last_, true);
  }
}

bool CellsDisplay::window(int& rows, int& columns, COORD& origin) {
  output_.window(rows, columns, origin);
  set_shows_screen(rows >= screen_rows && columns >= screen_columns);
  return shows_screen();
}

void CellsDisplay::draw(const console::Screen& screen, bool whatever_the_size) {
  int rows = 25, columns = 80;
  COORD origin{};
  if (!window(rows, columns, origin) && !whatever_the_size) {
    if (!showing_size_notice_) {
      DWORD written = 0;
      const DWORD cells = static_cast<DWORD>(rows * columns);
      FillConsoleOutputCharacterW(output_.handle(), L' ', cells, origin, &written);
      FillConsoleOutputAttribute(output_.handle(), 0x07, cells, origin, &written);
      WriteConsoleOutputCharacterW(output_.handle(), size_notice, static_cast<DWORD>(std::size(size_notice) - 1),
                                   origin, &written);
      known_.fill(false);
      showing_size_notice_ = true;
    }
    return;
  }
  showing_size_notice_ = false;
  // Each run of cells that differ from what the console shows, in one write;
  // what another program left is not the system's to paint.
  for (int r = 1; r <= screen_rows; ++r) {
    const console::Cell* cells = screen.row_cells(r);
    for (int c = 0; c < screen_columns;) {
      const std::size_t at = static_cast<std::size_t>((r - 1) * screen_columns + c);
      if (cells[c].foreign || (known_[at] && shown_[at] == cells[c])) {
        ++c;
        continue;
      }
      int end = c;
      CHAR_INFO run[screen_columns];
      while (end < screen_columns && !cells[end].foreign) {
        const std::size_t e = static_cast<std::size_t>((r - 1) * screen_columns + end);
        if (known_[e] && shown_[e] == cells[end]) break;
        run[end - c] = info_of(cells[end]);
        shown_[e] = cells[end];
        known_[e] = true;
        ++end;
      }
      SMALL_RECT region{static_cast<SHORT>(origin.X + c), static_cast<SHORT>(origin.Y + r - 1),
                        static_cast<SHORT>(origin.X + end - 1), static_cast<SHORT>(origin.Y + r - 1)};
      WriteConsoleOutputW(output_.handle(), run, COORD{static_cast<SHORT>(end - c), 1}, COORD{0, 0}, &region);
      c = end;
    }
  }
}

void CellsDisplay::place_cursor(const console::Screen& screen, bool visible) {
  CONSOLE_CURSOR_INFO info{};
  info.bVisible = visible;
  // An underline, or the lower half of the cell for insert mode.
  info.dwSize = screen.cursor_shape() == console::CursorShape::block ? 50 : 12;
  SetConsoleCursorInfo(output_.handle(), &info);
  if (!visible) return;
  int rows = 25, columns = 80;
  COORD origin{};
  output_.window(rows, columns, origin);
  // The model's column may lie past the right edge; the cursor then stays on the last column.
  const int column = std::min(screen.column(), screen_columns);
  SetConsoleCursorPosition(output_.handle(),
                           COORD{static_cast<SHORT>(origin.X + column - 1), static_cast<SHORT>(origin.Y + screen.row() - 1)});
}

void CellsDisplay::present(const console::Screen& screen, console::Damage& damage) {
  last_ = screen;
  // Only the unknown flag matters here, since draw() finds the changed cells by comparing them
  // itself.
  if (damage.unknown) known_.fill(false);
  damage.clear();
  draw(screen);
  if (!showing_size_notice_) place_cursor(screen, screen.cursor_visible());
}

void CellsDisplay::bell() { MessageBeep(MB_OK); }

void CellsDisplay::release(const console::Screen& screen) {
  last_ = screen;
  draw(screen);
  place_cursor(screen, true);
  // What the other program writes or clears is grey on black, as on the PC.
  SetConsoleTextAttribute(output_.handle(), 0x07);
  output_.lend();
  if (keyboard_) keyboard_->lend();
  released_ = true;
}

std::optional<console::Position> CellsDisplay::reclaim(std::deque<console::Key>&, console::Aftermath aftermath) {
  if (keyboard_) keyboard_->take_back();
  output_.take_back();
  released_ = false;
  int rows = 25, columns = 80;
  COORD origin{};
  window(rows, columns, origin);  // the window may have changed meanwhile
  if (aftermath == console::Aftermath::unchanged)
    return console::Position{last_.row(), std::min(last_.column(), screen_columns)};
  known_.fill(false);
  if (aftermath == console::Aftermath::known_clear) return console::Position{1, 1};
  return output_.cursor();
}

void CellsDisplay::repaint() {
  // While released nothing is drawn, but the emptied cache makes the next draw a full one.
  // Resetting the notice flag lets the notice be written again in a window still too small.
  known_.fill(false);
  showing_size_notice_ = false;
  if (released_) return;
  draw(last_);
  place_cursor(last_, last_.cursor_visible());
}

}  // namespace platform
