#include "terminal/renderer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace terminal {
namespace {

using console::Cell;
using console::screen_columns;
using console::screen_rows;
using console::text_rows;

// PC colour numbers 0-7 in ANSI order: blue is 4 there, red 1, brown 3.
constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr const char* size_notice = "Please make the window at least 80 columns by 25 rows.";

// Joins plain SGR parts into one sequence; any other part goes out as it is.
void append_sgr(std::string& out, const SgrPart* const* parts, int count) {
  std::string joined;
  const SgrPart* single = nullptr;
  int pending = 0;
  auto flush = [&] {
    if (pending == 1)
      out += single->bytes;
    else if (pending > 1)
      out += "\x1b[" + joined + "m";
    joined.clear();
    pending = 0;
  };
  for (int i = 0; i < count; ++i) {
    const SgrPart& part = *parts[i];
    if (!part.parameters) {
      flush();
      out += part.bytes;
      continue;
    }
    if (pending++ > 0) joined += ';';
    joined += *part.parameters;
    single = &part;
  }
  flush();
}

}  // namespace

Renderer::Renderer(const TerminalProfile& profile) : Renderer(std::make_shared<const TerminalCodes>(profile)) {}

Renderer::Renderer(std::shared_ptr<const TerminalCodes> codes) : tables_(std::move(codes)), codes_(*tables_) {
  fill_pens();
  invalidate();
}

void Renderer::fill_pens() {
  for (int i = 0; i < 256; ++i) {
    Cell cell;
    cell.fg = static_cast<std::uint8_t>(i >> 3 & 15);
    cell.bg = static_cast<std::uint8_t>(i & 7);
    cell.blink = i & 128;
    const Pen pen = attributes(cell);
    pens_[pair(cell)] = pen;
    if (codes_.profile().colors > 0) {
      shades_[pair(cell)] = static_cast<Shown>(cell.bg) << 8 | static_cast<Shown>(cell.fg) << 12 |
                            (cell.blink ? 1u << 16 : 0u);
    } else {
      // What the attributes show: cells alike in them look alike, and
      // the plain ones have the terminal's own background.
      const int background = pen.reverse ? 7 : pen.underline ? 9 : default_background;
      shades_[pair(cell)] = static_cast<Shown>(background) << 8 |
                            static_cast<Shown>(pen.bold ? 1 : 0) << 12 |
                            (pen.blink ? 1u << 16 : 0u);
    }
  }
}

bool Renderer::use_sixteen_colours() {
  if (sixteen_colours_ || codes_.profile().colors >= 16 || !codes_.setaf(8).present()) return false;
  sixteen_colours_ = true;
  fill_pens();
  forget_bold_glyphs();
  return true;
}

void Renderer::forget_bold_glyphs() {
  // The glyphs shown in a bright foreground (bits 12-15 of what a cell
  // shows, where it is no blank) were drawn bold: they are written again,
  // in place, with nothing cleared, by the next frame.
  for (int r = 1; r <= screen_rows; ++r)
    for (int c = 1; c <= screen_columns; ++c) {
      Shown& s = shown(r, c);
      if ((s & known) && (s & 0xFFu) != ' ' && (s >> 12 & 15u) >= 8) {
        s = 0;
        stale_rows_ |= row_bit(r);
      }
    }
  bold_glyphs_shown_ = true;
}

bool Renderer::erases_in_pen() const {
  // Without colours an erase leaves the terminal's own look: no reverse
  // video, whatever the pen (libvterm and xterm keep only its colours).
  return codes_.profile().bce && codes_.profile().colors > 0;
}

bool Renderer::region_usable() const {
  // A terminal that wraps at once would scroll the region when its last
  // cell is written: it scrolls the whole screen instead.
  const TerminalProfile& p = codes_.profile();
  return !p.csr.empty() && (!p.ind.empty() || !p.indn.empty()) && !p.wraps_at_once();
}

Renderer::Pen Renderer::attributes(const Cell& cell) const {
  const int colors = sixteen_colours_ ? 16 : codes_.profile().colors;
  const int fg = cell.fg & 15;
  Pen pen;
  if (colors >= 16) {
    pen.fg = ansi[fg & 7] + (fg >= 8 ? 8 : 0);
  } else if (colors >= 8) {
    // Eight colours: the bright ones are bold, as PC ANSI terminals show them.
    pen.fg = ansi[fg & 7];
  }
  pen.bold = colors < 16 && fg >= 8 && codes_.bold.present();
  pen.bg = colors >= 8 ? ansi[cell.bg & 7] : -1;
  pen.blink = cell.blink && codes_.blink.present();
  if (colors == 0) {
    // The PC's monochrome rule, with the box kept whole: every cell on the
    // grey background is reversed whatever its foreground (the adapter
    // reversed only black on grey, which would leave the coloured labels
    // as holes in the box); elsewhere a bright foreground is bold and blue
    // on black underlined.
    const bool grey = (cell.bg & 7) == 7;
    pen.reverse = grey && codes_.reverse.present();
    pen.bold = pen.bold && !grey;
    pen.underline = !grey && (fg & 7) == 1 && (cell.bg & 7) == 0 && codes_.underline.present();
  }
  return pen;
}

std::string Renderer::start() {
  invalidate();
  std::string out;
  if (!codes_.rmam.empty()) {
    out += codes_.rmam;
    margins_off_ = true;
  }
  if (region_usable() && !too_small()) {
    out += codes_.csr(1, text_rows);
    region_ = Region::text_area;
  }
  out += codes_.civis;
  cursor_visible_ = false;
  return out;
}

void Renderer::restore_modes(std::string& out) {
  // The region goes back to the whole terminal without moving the cursor,
  // where the terminal can save it.
  if (region_usable()) {
    if (!codes_.sc.empty()) {
      out += codes_.sc + codes_.csr(1, rows_) + codes_.rc;
    } else {
      out += codes_.csr(1, rows_);
      cursor_row_ = cursor_column_ = 0;
    }
    region_ = Region::whole;
  }
  if (!codes_.smam.empty()) {
    out += codes_.smam;
    margins_off_ = false;
  }
}

std::string Renderer::finish(const console::Screen& screen) {
  std::string out;
  if (too_small()) paint_what_fits(out, screen);
  restore_modes(out);
  if (!too_small()) {
    move_to(out, screen.row(), std::min(screen.column(), screen_columns));
  } else if (screen.row() <= rows_) {
    move_to(out, screen.row(), std::min({screen.column(), screen_columns, columns_}));
  } else {
    // The cursor's row is not on the terminal: a fresh line at its foot.
    move_to(out, rows_, 1);
    out += "\r\n";
  }
  out += codes_.sgr0.bytes;
  out += codes_.cnorm;
  // cnorm may stop the cursor blinking too (xterm's does): the shape goes
  // after it, the style known from the start, or where that is not known
  // and the shape was changed, the terminal's own.
  if (start_style_)
    out += codes_.cursor_style(*start_style_);
  else if (shape_changed_)
    out += codes_.own_cursor_shape;
  shape_changed_ = false;
  invalidate();
  return out;
}

void Renderer::paint_what_fits(std::string& out, const console::Screen& screen) {
  // The terminal's last column is left alone: a glyph there could wrap,
  // or scroll the terminal.
  const int rows = std::min(rows_, screen_rows);
  const int columns = std::min(columns_ - 1, screen_columns);
  const auto plain = [this](const Cell& cell) {
    return cell.foreign || (codes_.blank(cell.ch) && (cell.bg & 7) == 0);
  };
  const Cell normal;  // 7 on 0, as a clear leaves the PC's screen
  set_pen(out, wanted(normal), true);
  out += codes_.clear;
  for (int r = 1; r <= rows; ++r) {
    const Cell* cells = screen.row_cells(r);
    int end = columns;
    while (end > 0 && plain(cells[end - 1])) --end;
    if (end == 0) continue;
    out += codes_.cup(r, 1);
    for (int c = 0; c < end; ++c) {
      const Cell& cell = plain(cells[c]) ? normal : cells[c];
      set_pen(out, wanted(cell), !codes_.blank(cell.ch));
      out += codes_.glyph(cell.ch);
    }
  }
  cursor_row_ = cursor_column_ = 0;
}

std::string Renderer::release(const console::Screen& screen) {
  std::string out;
  restore_modes(out);
  if (!too_small()) {
    // The cursor as the screen has it (shown, for the other program), also
    // when the frame that would have shown it was given up.
    place_cursor(out, screen);
    move_to(out, screen.row(), std::min(screen.column(), screen_columns));
    Cell normal;  // 7 on 0
    set_pen(out, wanted(normal), true);
  }
  invalidate();
  return out;
}

void Renderer::forget_cells() {
  shown_.fill(0);
  known_rows_ = 0;
  foreign_rows_ = 0;
  stale_rows_ = all_rows;
}

void Renderer::note_foreign_rows(const console::Screen& screen) {
  for (int r = 1; r <= screen_rows; ++r) {
    const Cell* cells = screen.row_cells(r);
    for (int c = 0; c < screen_columns; ++c)
      if (cells[c].foreign) {
        foreign_rows_ |= row_bit(r);
        break;
      }
  }
}

void Renderer::assume_shown(const console::Screen& screen) {
  forget_cells();
  for (int r = 1; r <= screen_rows; ++r)
    for (int c = 1; c <= screen_columns; ++c) shown(r, c) = shown_as(screen.at(r, c));
  known_rows_ = all_rows;
  note_foreign_rows(screen);
  // No frame went since the colours changed: the glyphs are shown bold.
  if (bold_glyphs_shown_) forget_bold_glyphs();
}

bool Renderer::clear_keeps_own_colours() const { return !erases_in_pen() && !codes_.clear.empty(); }

void Renderer::assume_bundled_clear() {
  forget_cells();
  if (too_small()) return;
  shown_.fill(blank_shown(clear_keeps_own_colours() ? default_background : 0));
  known_rows_ = all_rows;
}

void Renderer::invalidate() {
  pieces_.clear();
  forget_cells();
  cursor_row_ = cursor_column_ = 0;
  pen_.reset();
  cursor_visible_.reset();
  cursor_shape_.reset();
  // Without a region to set, the whole terminal scrolls.
  region_ = region_usable() ? Region::unknown : Region::whole;
  showing_size_notice_ = false;
}

void Renderer::set_size(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  invalidate();
}

std::string Renderer::render(const console::Screen& screen, console::Damage& damage) {
  std::string out = paint(screen, damage);
  if (!too_small()) place_cursor(out, screen);
  end_piece(out);
  return out;
}

Renderer::Modes Renderer::modes() const {
  return {cursor_row_, cursor_column_, pen_, cursor_visible_, cursor_shape_, shape_changed_, region_, margins_off_};
}

void Renderer::end_piece(const std::string& out, int row, int first, int last) {
  if (pieces_.back().end == out.size()) return;  // it sent nothing
  pieces_.push_back({out.size(), modes(), static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(first),
                     static_cast<std::uint8_t>(last)});
}

std::size_t Renderer::give_up(std::size_t taken) {
  if (pieces_.empty()) return taken;
  // The first piece always stays: the rows it scrolled are believed moved.
  std::size_t kept = 0;
  while (kept + 1 < pieces_.size() && pieces_[kept].end < taken) ++kept;
  for (std::size_t i = kept + 1; i < pieces_.size(); ++i) {
    const Piece& piece = pieces_[i];
    if (piece.row == 0) continue;
    std::fill(&shown(piece.row, piece.first), &shown(piece.row, piece.last) + 1, Shown{0});
    stale_rows_ |= row_bit(piece.row);
  }
  const Modes& m = pieces_[kept].after;
  cursor_row_ = m.cursor_row;
  cursor_column_ = m.cursor_column;
  pen_ = m.pen;
  cursor_visible_ = m.cursor_visible;
  cursor_shape_ = m.cursor_shape;
  shape_changed_ = m.shape_changed;
  region_ = m.region;
  margins_off_ = m.margins_off;
  pieces_.resize(kept + 1);
  return pieces_.back().end;
}

std::vector<Renderer::Cut> Renderer::cuts() const {
  std::vector<Cut> out;
  out.reserve(pieces_.size());
  for (const Piece& piece : pieces_)
    out.push_back({piece.end, piece.after.cursor_row, piece.after.cursor_column});
  return out;
}

std::string Renderer::paint(const console::Screen& screen, console::Damage& damage) {
  std::string out;
  out.reserve(4096);
  pieces_.clear();
  // What the terminal shows is unknown; its modes are as the last start()
  // left them. What another program drew stays until the model writes it.
  if (damage.unknown) {
    forget_cells();
    note_foreign_rows(screen);
  }
  if (too_small()) {
    damage.clear();
    if (!showing_size_notice_) {
      invalidate();
      out += codes_.sgr0.bytes + codes_.clear + codes_.cup(1, 1) + codes_.civis + size_notice;
      showing_size_notice_ = true;
      cursor_visible_ = false;
    }
    pieces_.assign(1, {out.size(), modes(), 0, 0, 0});
    return out;
  }
  replay(out, screen, damage);
  // The frame's first piece, its scrolls or clear, is there even when empty.
  pieces_.assign(1, {out.size(), modes(), 0, 0, 0});
  // Only the cells written since the last frame can differ from what the
  // terminal shows, unless the terminal's picture was lost or moved apart
  // from the model's.
  for (int r = 1; r <= screen_rows; ++r) {
    const console::Damage::Span span = stale_rows_ & row_bit(r) ? console::Damage::Span{1, screen_columns}
                                                               : damage.rows[static_cast<std::size_t>(r - 1)];
    if (span.first != 0) write_row(out, screen, r, span.first, span.last);
  }
  stale_rows_ = 0;
  bold_glyphs_shown_ = false;
  damage.clear();
  return out;
}

void Renderer::replay(std::string& out, const console::Screen& screen,
                      const console::Damage& damage) {
  if (damage.cleared) foreign_rows_ = 0;
  const bool nothing_known = known_rows_ == 0 && foreign_rows_ == 0;
  if (damage.cleared || nothing_known) {
    // Scrolls after a clear move only what this frame writes anyway: they
    // are not sent. The clear itself is, where it erases in the colours the
    // model wants and costs less than writing the changed cells.
    stale_rows_ = all_rows;
    // The blank the clear leaves: the model's, or the colours most of the
    // blank cells that an erase can give have.
    Cell blank;
    if (damage.cleared) {
      blank = *damage.cleared;
    } else {
      int count[8][16] = {}, total[8] = {};
      for (int r = 1; r <= screen_rows; ++r)
        for (int c = 1; c <= screen_columns; ++c) {
          const Cell& cell = screen.at(r, c);
          if (!codes_.blank(cell.ch) || !erase_gives(cell)) continue;
          ++count[cell.bg & 7][cell.fg & 15];
          ++total[cell.bg & 7];
        }
      blank.bg = static_cast<std::uint8_t>(std::max_element(total, total + 8) - total);
      const int* fgs = count[blank.bg];
      blank.fg = static_cast<std::uint8_t>(std::max_element(fgs, fgs + 16) - fgs);
    }
    if (!codes_.clear.empty() && erase_gives(blank)) {
      const Shown erased = erased_as(blank);
      std::size_t without = 0, with = 0;
      for (int r = 1; r <= screen_rows; ++r) {
        const Cell* cells = screen.row_cells(r);
        const Shown* shown_row = &shown(r, 1);
        for (int c = 0; c < screen_columns; ++c) {
          const Cell& cell = cells[c];
          if (!shows(shown_row[c], cell)) ++without;
          if (!codes_.blank(cell.ch) || blank_look(cell) != erased) ++with;
        }
      }
      if (with < without) erase_screen(out, blank);
    } else if (nothing_known && (rows_ > screen_rows || columns_ > screen_columns) &&
               !codes_.clear.empty()) {
      // Without bce the erase gives the terminal's own colours, so every
      // cell of the screen is written; the clear only wipes what lies
      // around it on a larger terminal.
      out += codes_.clear;
      shown_.fill(blank_shown(default_background));
      known_rows_ = all_rows;
      cursor_row_ = cursor_column_ = codes_.profile().clear_homes ? 1 : 0;
    }
    return;
  }
  const auto& scrolls = damage.scrolls;
  for (std::size_t i = 0; i < scrolls.size();) {
    std::size_t j = i + 1;
    while (j < scrolls.size() && scrolls[j] == scrolls[i]) ++j;
    scroll(out, static_cast<int>(j - i), scrolls[i]);
    i = j;
  }
}

void Renderer::erase_screen(std::string& out, const Cell& blank) {
  set_pen(out, wanted(blank), true);
  out += codes_.clear;
  shown_.fill(erased_as(blank));
  known_rows_ = all_rows;
  cursor_row_ = cursor_column_ = codes_.profile().clear_homes ? 1 : 0;
}

void Renderer::scroll(std::string& out, int count, const Cell& blank) {
  const int n = std::min(count, text_rows);
  // Rows 1-24 scroll in the region; a terminal without one scrolls whole on
  // its last row when that is row 25, and row 25 is then written again.
  // Otherwise nothing moves, and the rows that moved are written again.
  int bottom = 0;
  if (region_usable())
    bottom = text_rows;
  else if (rows_ == screen_rows && (!codes_.ind.empty() || !codes_.indn(n).empty()))
    bottom = screen_rows;
  if (bottom == 0 || ((known_rows_ | foreign_rows_) & rows_up_to(bottom)) == 0) {
    // Nothing moves on the terminal: the rows that moved in the model are
    // written again.
    stale_rows_ |= rows_up_to(text_rows);
    return;
  }
  const bool fills = erases_in_pen();
  const Shown fresh = blank_shown(fills ? blank.bg & 7 : default_background);
  // Rows that are all blank in the look a scroll leaves show the same
  // after it: nothing is sent, so a page starts on a cleared screen with
  // moves alone (a client that draws on a growing canvas, as ansilove
  // does, would take the line end for one row more).
  if (std::all_of(shown_.begin(), shown_.begin() + bottom * screen_columns,
                  [fresh](Shown s) { return s == fresh; })) {
    // Rows still owed move with the model's.
    const std::uint32_t moved = rows_up_to(text_rows);
    stale_rows_ = (stale_rows_ & ~moved) | ((stale_rows_ & moved) >> n);
    return;
  }
  if (bottom == text_rows && region_ != Region::text_area) {
    out += codes_.csr(1, text_rows);
    region_ = Region::text_area;
    cursor_row_ = cursor_column_ = 0;
  }
  // Where a line feed may return to column 1 as well, it scrolls from
  // there, so that the cursor is sure of its column after it.
  const bool from_start = codes_.profile().line_feed_returns;
  if (cursor_row_ != bottom || (from_start && cursor_column_ != 1))
    move_to(out, bottom, from_start || cursor_column_ <= 0 ? 1 : cursor_column_);
  if (fills) set_pen(out, wanted(blank), true);
  std::string lines;
  for (int i = 0; i < n && !codes_.ind.empty(); ++i) lines += codes_.ind;
  const std::string& counted = codes_.indn(n);
  out += lines.empty() || (!counted.empty() && counted.size() < lines.size()) ? counted : lines;

  auto first = shown_.begin();
  auto end = first + bottom * screen_columns;
  std::move(first + n * screen_columns, end, first);
  std::fill(end - n * screen_columns, end, fresh);
  const std::uint32_t moved = rows_up_to(bottom);
  known_rows_ = (known_rows_ & ~moved) | ((known_rows_ & moved) >> n) | (moved & ~rows_up_to(bottom - n));
  foreign_rows_ = (foreign_rows_ & ~moved) | ((foreign_rows_ & moved) >> n);
  // Rows still owed from a frame given up move with their cells.
  stale_rows_ = (stale_rows_ & ~moved) | ((stale_rows_ & moved) >> n);
  // Row 25, which the model never scrolls, moved up with the whole terminal.
  if (bottom == screen_rows) stale_rows_ |= row_bit(screen_rows);
}

void Renderer::write_row(std::string& out, const console::Screen& screen, int row, int first, int last) {
  // A row's cells lie side by side, in the model and here.
  const Cell* cells = screen.row_cells(row) - 1;
  Shown* shown_row = &shown(row, 1) - 1;
  for (int c = first; c <= last;) {
    const Cell& cell = cells[c];
    const Shown look = shown_as(cell);
    if (shown_row[c] == look || look == 0) {
      ++c;
      continue;
    }
    // The run of cells that look like this one, to the last that is wrong.
    int end = c + 1;
    for (int e = c + 1; e <= screen_columns && shown_as(cells[e]) == look; ++e)
      if (shown_row[e] != look) end = e + 1;
    if (end == c + 1 && cursor_row_ == row && cursor_column_ > 0 && cursor_column_ <= c && in_pen(cell) &&
        !(row == screen_rows && c == screen_columns)) {
      // The common case of text: glyphs in the pen, from where the cursor
      // is or just after a few cells that are right already. The glyphs
      // after the first go on in the same write while each is in the pen,
      // wrong on the terminal and unlike the cell after it (like cells are
      // a run, which write_run may repeat); the corner cell is left to it.
      if (cursor_column_ != c) go_to(out, screen, row, c);
      // Written straight into room made for the most it can take: four
      // bytes a glyph, the last word's spare bytes cut off after.
      const std::size_t at = out.size();
      out.resize(at + 4 * static_cast<std::size_t>(last - c + 1));
      char* put = out.data() + at;
      Shown next_look = look;
      int next = c;
      for (;;) {
        const std::uint32_t word = codes_.glyph_word(cells[next].ch);
        std::memcpy(put, &word, sizeof word);
        put += codes_.glyph_size(cells[next].ch);
        shown_row[next] = next_look;
        if (++next > last || (row == screen_rows && next == screen_columns)) break;
        next_look = shown_as(cells[next]);
        if (shown_row[next] == next_look || next_look == 0 || !in_pen(cells[next])) break;
        if (next < screen_columns && shown_as(cells[next + 1]) == next_look) break;
      }
      out.resize(static_cast<std::size_t>(put - out.data()));
      known_rows_ |= row_bit(row);
      if (next <= screen_columns)
        cursor_column_ = next;
      else
        advance(row, next);
      end_piece(out, row, c, next - 1);
      c = next;
      continue;
    }
    const int from = c;
    c = write_run(out, screen, row, c, end);
    end_piece(out, row, from, std::min(c, screen_columns + 1) - 1);
  }
}

int Renderer::write_run(std::string& out, const console::Screen& screen, int row, int first,
                        int end) {
  const Cell& cell = screen.at(row, first);
  const bool blank = codes_.blank(cell.ch);
  const std::string& glyph = codes_.glyph(cell.ch);
  const int n = end - first;
  const std::string& tail = codes_.repeat(n);
  // REP repeats only an ASCII character: tmux 3.3 and the first REP of
  // VTE, konsole and others repeat nothing else.
  const bool ascii = glyph.size() == 1 && static_cast<unsigned char>(glyph[0]) < 0x80;
  const bool repeat = ascii && !tail.empty() &&
                      glyph.size() + tail.size() < glyph.size() * static_cast<std::size_t>(n);
  // On a terminal that wraps at once the bottom right cell cannot be
  // written without scrolling the screen.
  const bool corner =
      row == screen_rows && end > screen_columns && codes_.profile().wraps_at_once();

  enum class Way { glyphs, erase_line, erase_cells } way = Way::glyphs;
  std::size_t cost = corner ? SIZE_MAX : repeat ? glyph.size() + tail.size() : glyph.size() * n;
  if (blank && erase_gives(cell)) {
    bool rest_blank = !codes_.el.empty();
    for (int c = end; c <= screen_columns && rest_blank; ++c)
      rest_blank = same_look(screen.at(row, c), cell);
    if (rest_blank && codes_.el.size() < cost) {
      way = Way::erase_line;
      cost = codes_.el.size();
    }
    // An erase leaves the cursor where it is: what comes next on the row
    // is reached by a move.
    const std::string& ech = codes_.ech(n);
    const std::size_t past = end <= screen_columns ? codes_.right(n).size() : 0;
    if (!ech.empty() && ech.size() + past < cost) way = Way::erase_cells;
  }
  if (way == Way::glyphs && corner) {
    // Not implemented: a glyph in that cell. It is erased in its
    // background where the erase gives that, else left as it is.
    if (end - 1 > first) write_run(out, screen, row, first, end - 1);
    const Cell& last = screen.at(row, screen_columns);
    if (erase_gives(last) && !codes_.el.empty()) {
      go_to(out, screen, row, screen_columns);
      set_pen(out, wanted(last), true);
      out += codes_.el;
    }
    mark(row, screen_columns, screen_columns + 1, last);
    return screen_columns + 1;
  }

  go_to(out, screen, row, first);
  if (!blank || way != Way::glyphs) {
    set_pen(out, wanted(cell), true);
  } else {
    // Blanks written show no foreground: when the pen changes anyway, take
    // the one of the cell that is written next, in the same background.
    bool ahead = false;
    if (end <= screen_columns && !in_pen(cell)) {
      const Cell& next = screen.at(row, end);
      // (Without colours the background is an attribute a blank shows too,
      // as a blue one on black is underlined: the same background is the
      // same pen's.)
      ahead = !shows(shown(row, end), next) && !codes_.blank(next.ch) &&
              same_background(wanted(next), wanted(cell));
      if (ahead) set_pen(out, wanted(next), true);
    }
    if (!ahead) set_pen(out, wanted(cell), false);
  }
  switch (way) {
    case Way::erase_line:
      out += codes_.el;
      mark(row, first, screen_columns + 1, cell);
      return screen_columns + 1;
    case Way::erase_cells:
      out += codes_.ech(n);
      mark(row, first, end, cell);
      return end;
    case Way::glyphs:
      break;
  }
  if (repeat) {
    out += glyph;
    out += tail;
  } else {
    for (int i = 0; i < n; ++i) out += glyph;
  }
  mark(row, first, end, cell);
  advance(row, end);
  return end;
}

void Renderer::mark(int row, int first, int end, const Cell& cell) {
  const Shown s = shown_as(cell);
  for (int c = first; c < end; ++c) shown(row, c) = s;
  known_rows_ |= row_bit(row);
}

void Renderer::advance(int row, int end) {
  cursor_row_ = row;
  if (end <= screen_columns) {
    cursor_column_ = end;
  } else if (codes_.profile().wraps_at_once()) {
    // On the next row as ANSI.SYS does it, or waiting on the last column
    // where the client is of the VT kind after all: only a move that
    // places the cursor outright is sure of where it lands.
    cursor_row_ = cursor_column_ = 0;
  } else {
    // On the last column, waiting to wrap, or with the margins off staying
    // there; but terminals differ (after a REP that reaches it, kitty's
    // cursor stands a column further right), so the column is placed
    // outright next.
    cursor_column_ = 0;
  }
}

void Renderer::go_to(std::string& out, const console::Screen& screen, int row, int column) {
  // A short gap of cells already shown in the pen's colours is cheaper
  // written again than jumped over.
  if (cursor_row_ == row && cursor_column_ > 0 && cursor_column_ < column &&
      column - cursor_column_ <= 8) {
    std::size_t bytes = 0;
    bool fits = true;
    for (int c = cursor_column_; c < column && fits; ++c) {
      const Cell& cell = screen.at(row, c);
      fits = shows(shown(row, c), cell) && in_pen(cell);
      bytes += codes_.glyph(cell.ch).size();
    }
    // Along the row no move is shorter than the step right, where there is one.
    const std::string& step = codes_.right(column - cursor_column_);
    if (fits && bytes <= (step.empty() ? best_move(row, column).size : step.size())) {
      for (int c = cursor_column_; c < column; ++c) out += codes_.glyph(screen.at(row, c).ch);
      cursor_column_ = column;
      return;
    }
  }
  move_to(out, row, column);
}

Renderer::Move Renderer::best_move(int row, int column) const {
  Move best;
  best.parts[0] = &codes_.cup(row, column);
  best.size = best.parts[0]->size();
  if (row == 1 && column == 1 && !codes_.home.empty() && codes_.home.size() < best.size) {
    best.parts[0] = &codes_.home;
    best.size = codes_.home.size();
  }
  static const std::string none;

  // The ways along the row from column `from` (0: unknown) to `column`,
  // each of one or two sequences.
  struct Way {
    const std::string* first;
    const std::string* second;
  };
  Way across[3];
  int ways = 0;
  const int from = cursor_column_;
  if (from == column) {
    across[ways++] = {&none, &none};
  } else if (from > 0) {
    const std::string& step = column > from ? codes_.right(column - from) : codes_.left(from - column);
    if (!step.empty()) across[ways++] = {&step, &none};
  }
  if (!codes_.cr.empty() && (column == 1 || !codes_.right(column - 1).empty()))
    across[ways++] = {&codes_.cr, column > 1 ? &codes_.right(column - 1) : &none};
  if (!codes_.hpa(column).empty()) across[ways++] = {&codes_.hpa(column), &none};

  // The ways to the row. A line feed only where it cannot scroll, and no
  // step down out of the scroll region: it stops on the region's last row.
  const std::string* down_ways[3] = {};
  int downs = 0;
  if (cursor_row_ == row) {
    down_ways[downs++] = &none;
  } else if (cursor_row_ > 0) {
    const int n = row - cursor_row_;
    const bool within = row <= text_rows || region_ == Region::whole;
    const std::string& step = n > 0 ? codes_.down(n) : codes_.up(-n);
    if (!step.empty() && (n < 0 || within)) down_ways[downs++] = &step;
    if (n > 0 && row <= text_rows && !codes_.line_feeds(n).empty()) down_ways[downs++] = &codes_.line_feeds(n);
  }
  if (!codes_.vpa(row).empty()) down_ways[downs++] = &codes_.vpa(row);

  for (int v = 0; v < downs; ++v)
    for (int h = 0; h < ways; ++h) {
      const std::size_t size = down_ways[v]->size() + across[h].first->size() + across[h].second->size();
      if (size < best.size) best = {{down_ways[v], across[h].first, across[h].second}, size};
    }
  // CR LF, where a line feed may also return to column 1: the column is 1
  // after it on either kind of terminal.
  if (cursor_row_ > 0 && row > cursor_row_ && row <= text_rows) {
    const std::string& lines = codes_.new_lines(row - cursor_row_);
    const std::string* rest = &none;
    if (column > 1) {
      rest = &codes_.right(column - 1);
      if (rest->empty() || (!codes_.hpa(column).empty() && codes_.hpa(column).size() < rest->size()))
        rest = &codes_.hpa(column);
    }
    const std::size_t size = lines.size() + rest->size();
    if (!lines.empty() && (column == 1 || !rest->empty()) && size < best.size) best = {{&lines, rest}, size};
  }
  return best;
}

void Renderer::move_to(std::string& out, int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  const Move move = best_move(row, column);
  for (const std::string* part : move.parts)
    if (part) out += *part;
  cursor_row_ = row;
  cursor_column_ = column;
}

void Renderer::set_pen(std::string& out, const Pen& want, bool foreground_matters) {
  if (pen_ && same_background(want, *pen_) && (!foreground_matters || same_foreground(want, *pen_)))
    return;
  Pen pen = pen_.value_or(Pen{});
  // Bold, blink and reverse video end only with a reset, after which every
  // colour is sent; underline too where the entry has no rmul of its own.
  bool reset = !pen_ || (pen.reverse && !want.reverse) ||
               (pen.underline && !want.underline && !codes_.underline_off.present());
  if (foreground_matters && ((pen.bold && !want.bold) || (pen.blink && !want.blink))) reset = true;
  const SgrPart* parts[8];
  int count = 0;
  if (reset) {
    if (codes_.sgr0.present()) parts[count++] = &codes_.sgr0;
    pen = Pen{};
  }
  // After a reset the foreground is set too, wanted or not: the
  // terminal's own may not show on black, nor a cursor drawn in it.
  if (foreground_matters || (pen.fg < 0 && want.fg >= 0)) {
    if (want.bold && !pen.bold) parts[count++] = &codes_.bold;
    if (want.blink && !pen.blink) parts[count++] = &codes_.blink;
    if (want.fg >= 0 && want.fg != pen.fg) parts[count++] = &codes_.setaf(want.fg);
    pen.fg = want.fg;
    pen.bold = want.bold;
    pen.blink = want.blink;
  }
  if (want.underline != pen.underline)
    parts[count++] = want.underline ? &codes_.underline : &codes_.underline_off;
  pen.underline = want.underline;
  if (want.reverse && !pen.reverse) parts[count++] = &codes_.reverse;
  pen.reverse = want.reverse;
  if (want.bg >= 0 && want.bg != pen.bg) parts[count++] = &codes_.setab(want.bg);
  pen.bg = want.bg;
  append_sgr(out, parts, count);
  pen_ = pen;
}

void Renderer::place_cursor(std::string& out, const console::Screen& screen) {
  if (screen.cursor_visible()) {
    if (!codes_.underline_cursor.empty() && cursor_shape_ != screen.cursor_shape()) {
      out += screen.cursor_shape() == console::CursorShape::block ? codes_.block_cursor
                                                                  : codes_.underline_cursor;
      cursor_shape_ = screen.cursor_shape();
      shape_changed_ = true;
    }
    go_to(out, screen, screen.row(), std::min(screen.column(), screen_columns));
    if (cursor_visible_ != true) out += codes_.cnorm;
    cursor_visible_ = true;
  } else {
    if (cursor_visible_ != false) out += codes_.civis;
    cursor_visible_ = false;
    // A cursor that cannot be hidden stands where the model has it, not
    // where the last write left it (on the clock, after a tick).
    if (codes_.civis.empty()) go_to(out, screen, screen.row(), std::min(screen.column(), screen_columns));
  }
}

std::string Renderer::place(int row, int column) {
  std::string out;
  move_to(out, row, column);
  return out;
}

std::string clear_screen_bytes(const TerminalProfile& profile, int rows, int columns) {
  // The terminal is in its ordinary mode for the interpreter, where a line
  // feed may come out as CR LF.
  TerminalProfile ordinary = profile;
  ordinary.line_feed_returns = true;
  Renderer renderer(ordinary);
  renderer.set_size(rows, columns);
  const TerminalCodes& codes = renderer.codes();
  // Where an erase gives the terminal's own colours, the program, which
  // knows what this leaves, makes black the cells its screen needs black as
  // it draws them: each is sent once, not once blank and once drawn.
  if (renderer.too_small() || renderer.clear_keeps_own_colours())
    return codes.sgr0.bytes + codes.clear + codes.cup(1, 1);
  const console::Screen screen;  // blank in 7 on 0
  console::Damage damage;
  damage.unknown = true;
  std::string out = renderer.paint(screen, damage);
  out += renderer.place(1, 1);
  return out + codes.sgr0.bytes;
}

}  // namespace terminal
