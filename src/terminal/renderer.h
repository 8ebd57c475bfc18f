// Turns the screen model into the bytes that make a terminal show it, with
// nothing but the sequences its profile has. Pure: it keeps what it believes
// the terminal shows (cells, cursor, attributes, modes) and sends only the
// difference, choosing at each step the fewest bytes among what the profile
// offers. Each capability's fallback sits where the capability is used:
// without bce a black cell is written, never erased; without a scroll
// region the whole screen scrolls on the last row, or the moved rows are
// written again; without Ss the cursor keeps its shape; without colours
// the PC's colours become reverse video, bold and underline.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"
#include "terminal/terminal_codes.h"
#include "terminal/terminal_profile.h"

namespace terminal {

class Renderer {
 public:
  explicit Renderer(const TerminalProfile& profile);
  // On codes already expanded for the terminal (making them is the costly
  // part of a renderer).
  explicit Renderer(std::shared_ptr<const TerminalCodes> codes);

  // Prepares the terminal: no automatic margins, rows 1-24 as the scroll
  // region, the cursor hidden. Everything shown is then unknown.
  std::string start();
  // Hands the terminal back at the end: scroll region, margins and
  // attributes reset, the cursor on the model's cursor cell, shown, in the
  // style it had at start where that is known, else in the terminal's own
  // shape where it was changed. On a terminal smaller than the screen, what
  // fits of `screen` replaces the line asking for room, and the cursor
  // stands on its row where the terminal has it, else on a fresh line at
  // the foot.
  std::string finish(const console::Screen& screen);
  // Hands the terminal to another program with `screen` shown: the whole
  // terminal scrolls again and wraps, the cursor stays where and as it is
  // shown, and the colours are 7 on 0, so what the program writes or
  // erases looks like the PC's screen. Everything shown is then unknown.
  std::string release(const console::Screen& screen);
  // The bytes that bring the terminal from the last frame to `screen`.
  std::string render(const console::Screen& screen, console::Damage& damage);
  // render() without placing or showing the cursor.
  std::string paint(const console::Screen& screen, console::Damage& damage);
  // Of the last frame render() returned, the terminal has taken the first
  // `taken` bytes; the rest is given up, but for the piece those end in
  // (cut in two, a sequence would be garbage) and the frame's scrolls and
  // clear. The cells of the pieces given up are then unknown, and the
  // cursor and the attributes are what the pieces kept leave. Returns the
  // number of the frame's bytes kept. Nothing may have been sent after the
  // frame.
  std::size_t give_up(std::size_t taken);
  // Where the last frame render() returned may be cut with nothing cut in
  // two: the end of each of its pieces, with the cell the cursor is on
  // after it (0, 0 where that is not known).
  struct Cut {
    std::size_t end;
    int row, column;
  };
  std::vector<Cut> cuts() const;
  // Moves the cursor to that cell, neither showing nor hiding it.
  std::string place(int row, int column);
  // Nothing about the terminal is known (another program ran, it was resized).
  void invalidate();
  // After start(): the terminal shows `screen`'s cells as they are (another
  // program never ran); the cursor and the attributes stay unknown.
  void assume_shown(const console::Screen& screen);
  // After start(): the terminal shows what clear_screen_bytes() sends, as
  // the bundled interpreter's "cls" sends it.
  void assume_bundled_clear();
  // The clear leaves the terminal's own colours: without bce, an erase
  // cannot give black.
  bool clear_keeps_own_colours() const;
  // The terminal's size; below 80x25 only a line asking for more room shows.
  void set_size(int rows, int columns);
  bool resized(int rows, int columns) const { return rows != rows_ || columns != columns_; }
  bool too_small() const {
    return rows_ < console::screen_rows || columns_ < console::screen_columns;
  }

  const std::string& bell() const { return codes_.bel; }
  // Asks where the cursor is; empty when the terminal has no such query.
  const std::string& cursor_query() const { return codes_.u7; }
  // Asks for the cursor's style; empty where the terminal has no such request.
  const std::string& cursor_style_query() const { return codes_.cursor_style_query; }
  // The style the cursor had at start (DECSCUSR's number), which finish()
  // puts back; nullopt: not known, and the terminal's own shape is put back
  // where the shape was changed.
  void set_start_cursor_style(std::optional<int> style) { start_style_ = style; }
  // Asks for the palette's colour 9; empty where it is not asked.
  const std::string& palette_query() const { return codes_.palette_query; }
  // The terminal has sixteen colours where its entry says eight (it
  // answered the palette question): from now on the bright foregrounds go
  // out as SGR 90-97, not bold, and the cells shown bold for them are
  // written again by the next frame, in place. False where nothing changes.
  bool use_sixteen_colours();
  const TerminalCodes& codes() const { return codes_; }

 private:
  // One cell as the terminal shows it, in one number: its look, its
  // background (8 where an erase without bce left the terminal's own) and,
  // unless it is blank, its foreground and blinking. Without colours the
  // background is reverse video (7), an underline (9) or the terminal's
  // own (8), and the foreground bold. 0 where not known, which is also how
  // a foreign cell of the model looks: it is never written.
  using Shown = std::uint32_t;
  static constexpr Shown known = 1u << 20;
  static constexpr Shown background_bits = 15u << 8;
  static constexpr int default_background = 8;
  // A colour pair's index in the tables: blink, foreground, background.
  static std::size_t pair(const console::Cell& cell) {
    return (cell.blink ? 128u : 0u) | (cell.fg & 15u) << 3 | (cell.bg & 7u);
  }
  Shown shown_as(const console::Cell& cell) const {
    if (cell.foreign) return 0;
    const Shown look = codes_.look(cell.ch);
    const Shown shade = shades_[pair(cell)];
    return known | look | (look == ' ' ? shade & background_bits : shade);
  }
  // The cell's background as a blank of it shows, whatever its glyph.
  Shown blank_look(const console::Cell& cell) const {
    return known | ' ' | (shades_[pair(cell)] & background_bits);
  }
  static Shown blank_shown(int bg) { return known | ' ' | static_cast<Shown>(bg) << 8; }
  // What an erase leaves where `blank` is wanted: its background where the
  // erase fills with the pen's, else the terminal's own.
  Shown erased_as(const console::Cell& blank) const {
    return blank_shown(erases_in_pen() ? blank.bg & 7 : default_background);
  }
  // An erase leaves the cell's background as the model has it.
  bool erase_gives(const console::Cell& blank) const {
    return erased_as(blank) == blank_look(blank);
  }
  // The terminal's attributes: colours in ANSI order, -1 for its own.
  // Reverse video and underline are as a background: a blank shows them.
  struct Pen {
    int fg = -1, bg = -1;
    bool bold = false, blink = false, underline = false, reverse = false;
  };
  static bool same_background(const Pen& a, const Pen& b) {
    return a.bg == b.bg && a.reverse == b.reverse && a.underline == b.underline;
  }
  static bool same_foreground(const Pen& a, const Pen& b) {
    return a.fg == b.fg && a.bold == b.bold && a.blink == b.blink;
  }

  Shown& shown(int row, int column) {
    return shown_[(row - 1) * console::screen_columns + column - 1];
  }
  bool shows(Shown s, const console::Cell& cell) const { return s != 0 && s == shown_as(cell); }
  bool same_look(const console::Cell& a, const console::Cell& b) const { return shown_as(a) == shown_as(b); }
  Pen wanted(const console::Cell& cell) const { return pens_[pair(cell)]; }
  Pen attributes(const console::Cell& cell) const;  // what fills the table pens_
  // Fills pens_ and shades_ from attributes().
  void fill_pens();
  // The glyphs shown bold for a bright colour are not what the pens now
  // draw: unknown, until a frame has written them again.
  void forget_bold_glyphs();
  // The cell can be written in the terminal's current attributes.
  bool in_pen(const console::Cell& cell) const {
    if (!pen_) return false;
    const Pen& want = wanted(cell);
    return same_background(want, *pen_) && (codes_.blank(cell.ch) || same_foreground(want, *pen_));
  }
  bool erases_in_pen() const;  // an erase fills with the pen's background colour
  bool region_usable() const;
  // Sets of rows, row r as bit r - 1.
  static constexpr std::uint32_t row_bit(int row) { return 1u << (row - 1); }
  static constexpr std::uint32_t rows_up_to(int row) { return (1u << row) - 1; }
  static constexpr std::uint32_t all_rows = (1u << console::screen_rows) - 1;
  void forget_cells();  // nothing of the picture is known
  void note_foreign_rows(const console::Screen& screen);

  // The scroll region: rows 1-24, the whole terminal, or not known (a
  // step down from row 24 may then stop there).
  enum class Region { unknown, whole, text_area };
  // What the terminal's state is besides its cells.
  struct Modes {
    int cursor_row, cursor_column;
    std::optional<Pen> pen;
    std::optional<bool> cursor_visible;
    std::optional<console::CursorShape> cursor_shape;
    bool shape_changed;
    Region region;
    bool margins_off;
  };
  // A piece of the last frame: where its bytes end, the cells of one row
  // it settles (row 0: none) and the modes after it.
  struct Piece {
    std::size_t end;
    Modes after;
    std::uint8_t row, first, last;
  };
  Modes modes() const;
  // The bytes in `out` since the last piece are one, settling those cells.
  void end_piece(const std::string& out, int row = 0, int first = 0, int last = 0);

  void replay(std::string& out, const console::Screen& screen, const console::Damage& damage);
  // Every erase is made in the colours of the blanks it leaves, the
  // foreground too: a terminal may draw its cursor in a cell's foreground,
  // and its own may not show on black.
  void erase_screen(std::string& out, const console::Cell& blank);
  void scroll(std::string& out, int count, const console::Cell& blank);
  // Brings the cells from column `first` to `last` of a row up to the model.
  void write_row(std::string& out, const console::Screen& screen, int row, int first, int last);
  // Writes the cells `first` to `end` - 1 of a row, which look alike;
  // returns the column after those it dealt with.
  int write_run(std::string& out, const console::Screen& screen, int row, int first, int end);
  void mark(int row, int first, int end, const console::Cell& cell);
  void advance(int row, int end);
  void go_to(std::string& out, const console::Screen& screen, int row, int column);
  // A way to move the cursor: up to three sequences one after another.
  struct Move {
    const std::string* parts[3] = {};
    std::size_t size = 0;
  };
  Move best_move(int row, int column) const;
  void move_to(std::string& out, int row, int column);
  void set_pen(std::string& out, const Pen& want, bool foreground_matters);
  void restore_modes(std::string& out);
  // The cells of `screen` that fit on a terminal smaller than it, on a
  // cleared terminal, from its top-left corner.
  void paint_what_fits(std::string& out, const console::Screen& screen);
  void place_cursor(std::string& out, const console::Screen& screen);

  std::shared_ptr<const TerminalCodes> tables_;
  const TerminalCodes& codes_;
  std::array<Pen, 256> pens_;      // the attributes of each colour pair
  bool sixteen_colours_ = false;   // the terminal said so; its entry has eight
  bool bold_glyphs_shown_ = false;  // since then, no frame has written them again
  std::array<Shown, 256> shades_;  // how each colour pair shows, as in Shown but for the look
  std::array<Shown, console::screen_rows * console::screen_columns> shown_{};
  std::uint32_t known_rows_ = 0;  // the rows with a cell whose look is known
  // The rows where the terminal may show what another program drew: they
  // move with scrolls, and nothing may erase them as a whole.
  std::uint32_t foreign_rows_ = 0;
  // The rows where the terminal may differ from the model beyond what the
  // damage record says: its picture was lost, or not moved with the model's.
  std::uint32_t stale_rows_ = all_rows;
  int cursor_row_ = 0;  // 0: unknown
  int cursor_column_ = 0;
  std::optional<Pen> pen_;
  std::optional<bool> cursor_visible_;
  std::optional<console::CursorShape> cursor_shape_;
  bool shape_changed_ = false;  // Ss was sent: the start's style back at the end
  std::optional<int> start_style_;
  Region region_ = Region::unknown;
  bool margins_off_ = false;
  std::vector<Piece> pieces_;  // of the last frame
  int rows_ = console::screen_rows;
  int columns_ = console::screen_columns;
  bool showing_size_notice_ = false;
};

// What the bundled interpreter's CLS sends: the terminal cleared to 7 on 0
// (black) the profile's way, or in the terminal's own colours where an
// erase cannot give black (the program paints black what it draws), the
// cursor at row 1, column 1, the attributes reset.
std::string clear_screen_bytes(const TerminalProfile& profile, int rows, int columns);

}  // namespace terminal
