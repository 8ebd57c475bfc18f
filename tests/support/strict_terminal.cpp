/*
 * Emulates a terminal that understands only what one profile can make the program send, and
 * records the rest as errors. The constructor runs the profile's capability strings through
 * split() and keeps the signatures found; feed() runs the program's bytes through the same
 * split(), so both sides name a sequence alike. Glyphs go to glyph() and known sequences to act(),
 * which share the grid, the pen, the margins and the cursor with its wrap state. A sequence cut
 * off at the end of a feed waits in partial_ for the next one. Answers to queries are queued in
 * replies. The functions at the end build the sets of models and a minimal profile.
 */
#include "support/strict_terminal.h"

#include <algorithm>

#include "console/cp437.h"
#include "terminal/terminal_codes.h"

namespace support {
namespace {

// Makes bytes readable in an error line: 0x1b becomes ESC, and other bytes outside printable ASCII
// become two hex digits, so 0x9b shows as \x9b.
std::string printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b)
      out += "ESC";
    else if (c < 32 || c >= 127)
      out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    else
      out += static_cast<char>(c);
  }
  return out;
}

// A parameter that is missing, left empty (held as -1) or 0 takes the fallback. ESC[;5H has the
// parameters -1 and 5 and so means row 1, column 5.
int param(const std::vector<int>& params, std::size_t i, int fallback) {
  return i < params.size() && params[i] > 0 ? params[i] : fallback;
}

}  // namespace

StrictTerminal::StrictTerminal(const terminal::TerminalProfile& profile, int rows, int columns)
    : StrictTerminal(profile, Quirks{}, rows, columns) {}

StrictTerminal::StrictTerminal(const terminal::TerminalProfile& profile, Quirks quirks, int rows,
                               int columns)
    : profile_(profile),
      quirks_(quirks),
      rows_(rows),
      columns_(columns),
      grid_(static_cast<std::size_t>(rows * columns)),
      autowrap_(profile.auto_margins),
      bottom_(rows) {
  // Its powers: every sequence some capability of the profile sends.
  const terminal::TerminalCodes codes(profile);
  // The string a capability gives may depend on its numbers, so every position and count is tried.
  // Signatures that come up again add nothing.
  for (int r = 1; r <= console::screen_rows; ++r)
    for (int c = 1; c <= console::screen_columns; ++c) learn(codes.cup(r, c));
  for (int n = 1; n <= console::screen_columns; ++n) {
    learn(codes.right(n));
    learn(codes.left(n));
    learn(codes.hpa(n));
    learn(codes.ech(n));
    learn(codes.repeat(n));
  }
  for (int n = 1; n <= console::screen_rows; ++n) {
    learn(codes.up(n));
    learn(codes.down(n));
    learn(codes.line_feeds(n));
    learn(codes.new_lines(n));
    learn(codes.vpa(n));
    learn(codes.indn(n));
  }
  learn(codes.csr(1, rows));
  // Where colours 8 to 15 are left out, feed() reports an SGR number for them unless another
  // capability uses it.
  for (int c = 0; c < 16; ++c)
    if (c < 8 || profile.colors >= 16 || quirks_.answers_palette) learn(codes.setaf(c).bytes);
  for (int c = 0; c < 8; ++c) learn(codes.setab(c).bytes);
  // An empty string teaches nothing, so its sequence stays unknown unless another capability sends
  // the same one.
  for (const std::string* s : {&codes.sgr0.bytes,
                               &codes.bold.bytes,
                               &codes.blink.bytes,
                               &codes.reverse.bytes,
                               &codes.underline.bytes,
                               &codes.underline_off.bytes,
                               &codes.home,
                               &codes.cr,
                               &codes.clear,
                               &codes.el,
                               &codes.ind,
                               &codes.civis,
                               &codes.cnorm,
                               &codes.underline_cursor,
                               &codes.block_cursor,
                               &codes.own_cursor_shape,
                               &codes.sc,
                               &codes.rc,
                               &codes.rmam,
                               &codes.smam,
                               &codes.bel,
                               &codes.u7})
    learn(*s);
  learn(codes.status_query);
  learn(codes.cursor_style_query);
  learn(codes.palette_query);
}

// Cuts bytes into glyphs and sequences and hands them over in order. A signature names the
// function without its numbers: ESC[12;40H is "[H" with parameters 12 and 40. When the bytes end
// inside a sequence or character, the rest is put in partial_ and nothing is handed over for it;
// the caller must join it to later bytes or clear it.
template <class Glyph, class Seq>
void StrictTerminal::split(std::string_view bytes, Glyph on_glyph, Seq on_sequence) {
  const bool utf8 = profile_.charset == terminal::Charset::utf8;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b) {
      Sequence s;
      std::size_t j = i + 1;
      if (j >= bytes.size()) {
        partial_ = bytes.substr(i);
        return;
      }
      if (bytes[j] == '[') {
        s.kind = '[';
        ++j;
        std::string marker, intermediates;
        std::string number;
        bool any = false;
        // Digits and semicolons form the parameters; the other bytes of this range, such as '?',
        // go into the signature.
        while (j < bytes.size() && bytes[j] >= 0x30 && bytes[j] <= 0x3f) {
          const char c = bytes[j++];
          if (c >= '0' && c <= '9') {
            number += c;
            any = true;
          } else if (c == ';') {
            s.params.push_back(number.empty() ? -1 : std::stoi(number));
            number.clear();
            any = true;
          } else {
            marker += c;
          }
        }
        // ESC[m has no parameters at all, while ESC[;m has two empty ones.
        if (any) s.params.push_back(number.empty() ? -1 : std::stoi(number));
        while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x2f)
          intermediates += bytes[j++];
        if (j >= bytes.size()) {
          partial_ = bytes.substr(i);
          return;
        }
        const char final_byte = bytes[j++];
        s.signature = "[" + marker;
        // With these the number chooses the function, so it belongs to the name: a profile that
        // knows ESC[2J does not thereby know ESC[J. A missing number counts as 0, so ESC[J and
        // ESC[0J are both "[0J".
        if (final_byte == 'h' || final_byte == 'l' || final_byte == 'J' || final_byte == 'n')
          s.signature += std::to_string(param(s.params, 0, 0));
        s.signature += intermediates;
        s.signature += final_byte;
      } else if (bytes[j] == ']' || bytes[j] == 'P') {
        // An OSC or a DCS, up to BEL or ST: named by its text.
        s.kind = bytes[j];
        const std::size_t bel = bytes.find('\a', j), st = bytes.find("\x1b\\", j);
        if (bel == std::string_view::npos && st == std::string_view::npos) {
          partial_ = bytes.substr(i);
          return;
        }
        // npos is the largest value, so min picks the terminator that exists, or the nearer of
        // two. BEL is one byte to skip, ST two.
        const std::size_t end = std::min(bel, st);
        s.signature = s.kind + std::string(bytes.substr(j + 1, end - j - 1));
        j = end + (end == bel ? 1 : 2);
      } else {
        s.kind = 'e';
        std::string rest;
        while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x2f) rest += bytes[j++];
        if (j >= bytes.size()) {
          partial_ = bytes.substr(i);
          return;
        }
        rest += bytes[j++];
        // ESC 7 becomes "e7"; with an intermediate byte, ESC ( B becomes "e(B".
        s.signature = "e" + rest;
      }
      s.text = std::string(bytes.substr(i, j - i));
      on_sequence(s);
      i = j;
    } else if (b < 0x20 || b == 0x7f) {
      Sequence s;
      s.kind = 'c';
      s.signature = std::string("c") + static_cast<char>(b);
      s.text = std::string(1, static_cast<char>(b));
      on_sequence(s);
      ++i;
    } else if (!utf8 || b < 0x80) {
      // Outside UTF-8 each byte from 0x20 up, except 0x7f, is one CP437 glyph, so 0x80 and above
      // are never controls here.
      on_glyph(utf8 ? static_cast<char32_t>(b) : console::cp437::to_unicode(b), bytes.substr(i, 1));
      ++i;
    } else {
      const int length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
      if (i + length > bytes.size()) {
        partial_ = bytes.substr(i);
        return;
      }
      // The mask keeps the lead byte's payload, four bits for a length of 3. E2 96 88 gives 2,
      // then 2 * 64 + 0x16 = 0x96, then 0x96 * 64 + 8 = 0x2588, the full block. A stray
      // continuation byte has length 1 and is invalid.
      char32_t ch = length == 1 ? 0 : b & (0x7f >> length);
      bool valid = length > 1;
      for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        valid = valid && (next & 0xc0) == 0x80;
        ch = (ch << 6) | (next & 0x3f);
      }
      if (!valid || (ch >= 0x80 && ch < 0xa0)) ch = 0;  // a C1 control or a broken character
      on_glyph(ch, bytes.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
    }
  }
}

// Every SGR shares the signature "[m", so its numbers are kept in a set of their own: ESC[1;31m
// teaches 1 and 31, and an empty parameter counts as 0. Glyphs in a capability are ignored.
void StrictTerminal::learn(const std::string& capability_bytes) {
  split(
      capability_bytes, [](char32_t, std::string_view) {},
      [this](const Sequence& s) {
        known_.insert(s.signature);
        if (s.signature == "[m") {
          if (s.params.empty()) sgr_known_.insert(0);
          for (int p : s.params) sgr_known_.insert(p < 0 ? 0 : p);
        }
      });
  // A capability that ends inside a sequence must not run into the next one or into the first
  // bytes fed.
  partial_.clear();
}

// The bytes may be cut anywhere: what the last call left over is put in front. An unknown sequence
// is reported and changes nothing on the screen.
void StrictTerminal::feed(std::string_view bytes) {
  std::string input = partial_ + std::string(bytes);
  partial_.clear();
  split(
      input,
      [this](char32_t ch, std::string_view text) {
        if (ch == 0)
          error("a broken character or C1 control " + printable(text));
        else
          glyph(ch);
      },
      [this](const Sequence& s) {
        if (!known_.count(s.signature)) {
          error("unknown to " + profile_.name + ": " + printable(s.text));
        } else if (s.signature == "[m") {
          // One unknown number rejects the whole SGR, so its known numbers have no effect either.
          bool known = true;
          for (int p : s.params) known = known && sgr_known_.count(p < 0 ? 0 : p);
          if (known)
            act(s);
          else
            error("SGR parameter unknown to " + profile_.name + ": " + printable(s.text));
        } else {
          act(s);
        }
      });
}

TermCursor StrictTerminal::cursor() const { return {row_, column_, visible_, shape_}; }

void StrictTerminal::error(const std::string& what) {
  // New errors are dropped once the text has reached 4000 characters, so a stream that goes wrong
  // early does not fill memory.
  if (errors_.size() < 4000) errors_ += what + "\n";
}

// With background colour erase a blank takes the pen's colours, though not its bold, blink,
// underline or reverse; without it, the default cell.
TermCell StrictTerminal::erased() const {
  TermCell c;
  if (profile_.bce) {
    c.bg = pen_.bg;
    c.fg = pen_.fg;
  }
  return c;
}

// Columns count from 1 and both ends are included.
void StrictTerminal::erase(int row, int first, int last) {
  for (int c = first; c <= last; ++c) grid_[index(row, c)] = erased();
}

// Rows are copied from the top down, so each is read before it is overwritten. For rows 1 to 25
// and a count of 1, rows 1 to 24 take rows 2 to 25 and row 25 is erased. A larger count than the
// region clears it.
void StrictTerminal::scroll_up(int top, int bottom, int count) {
  count = std::min(count, bottom - top + 1);
  for (int r = top; r <= bottom - count; ++r)
    for (int c = 1; c <= columns_; ++c) grid_[index(r, c)] = grid_[index(r + count, c)];
  for (int r = bottom - count + 1; r <= bottom; ++r) erase(r, 1, columns_);
}

// The copy runs from the bottom up, for the same reason as scroll_up runs down.
void StrictTerminal::scroll_down(int top, int bottom, int count) {
  count = std::min(count, bottom - top + 1);
  for (int r = bottom; r >= top + count; --r)
    for (int c = 1; c <= columns_; ++c) grid_[index(r, c)] = grid_[index(r - count, c)];
  for (int r = top; r < top + count; ++r) erase(r, 1, columns_);
}

// Scrolling happens only on the bottom margin. A cursor below the region moves down and stops at
// the last row.
void StrictTerminal::line_feed() {
  if (row_ == bottom_)
    scroll_up(top_, bottom_, 1);
  else if (row_ < rows_)
    ++row_;
}

// Called for the next glyph or sequence acted on after a CR, even in a later feed. cr_waiting_ is
// set only where the profile says that a lone CR does not move the cursor.
void StrictTerminal::lone_cr_check(bool line_feed_next) {
  if (cr_waiting_ && !line_feed_next) error("a CR not before a LF, where a CR goes only in CR LF");
  cr_waiting_ = false;
}

void StrictTerminal::glyph(char32_t ch) {
  lone_cr_check(false);
  // A wrap left over from the last column happens now, before the glyph is placed, and may scroll.
  if (pending_wrap_ && autowrap_) {
    column_ = 1;
    line_feed();
  }
  pending_wrap_ = false;
  TermCell& cell = grid_[index(row_, column_)];
  cell = pen_;
  cell.ch = ch;
  last_was_glyph_ = true;
  last_glyph_ = ch;
  past_last_column_ = false;
  if (column_ < columns_) {
    ++column_;
  } else if (autowrap_ && profile_.wraps_at_once() && !quirks_.waits_on_last_column) {
    // Wrapping at once: on 80 columns the 80th glyph already puts the cursor in column 1 of the
    // next row, and on the bottom margin it scrolls.
    column_ = 1;
    line_feed();
  } else if (autowrap_) {
    // The cursor stays on the last column until the next glyph wraps. With wrapping off nothing is
    // pending, and that glyph overwrites the last cell.
    pending_wrap_ = true;
  }
}

// Carries out one sequence that feed() found known. The flags that depend on what came just before
// are read first and then cleared, so that the cases below can still test them.
void StrictTerminal::act(const Sequence& s) {
  lone_cr_check(s.kind == 'c' && s.text[0] == '\n');
  const bool repeat_allowed = last_was_glyph_;
  last_was_glyph_ = false;
  // Only a move ends the place past the last column.
  const bool past_last_column = past_last_column_;
  if (s.kind != '[') past_last_column_ = false;
  if (s.kind == 'c') {
    switch (s.text[0]) {
      case '\a':
        ++bells_;
        break;
      case '\b':
        // With a wrap pending the cursor still stands on the last column, so a backspace goes to
        // the one before it. It never leaves the row.
        if (column_ > 1) --column_;
        pending_wrap_ = false;
        break;
      case '\n':
        if (quirks_.line_feed_returns) {
          column_ = 1;
          pending_wrap_ = false;
        }
        line_feed();
        break;
      case '\r':
        column_ = 1;
        pending_wrap_ = false;
        cr_waiting_ = !profile_.lone_cr_moves;
        break;
      default:
        break;  // SI: the character set the program never leaves
    }
    return;
  }
  if (s.kind == ']' || s.kind == 'P') {
    // The palette's colour 9, answered as it was asked, by ST or BEL; the
    // cursor's style, as xterm answers DECRQSS.
    const std::string end = s.text.back() == '\a' ? "\a" : "\x1b\\";
    // Without this quirk the palette query is understood but gets no answer.
    if (s.signature == "]4;9;?" && quirks_.answers_palette)
      replies.push_back("\x1b]4;9;rgb:ffff/5555/5555" + end);
    if (s.signature == "P$q q") replies.push_back("\x1bP1$r" + std::to_string(shape_) + " q" + end);
    return;
  }
  if (s.kind == 'e') {
    // Only the position is saved, not the pen or the margins.
    if (s.signature == "e7") saved_row_ = row_, saved_column_ = column_;
    if (s.signature == "e8") row_ = saved_row_, column_ = saved_column_, pending_wrap_ = false;
    // Both go down and may scroll; ESC E also returns to column 1.
    if (s.signature == "eD" || s.signature == "eE") {
      if (s.signature == "eE") column_ = 1;
      pending_wrap_ = false;
      line_feed();
    }
    // Reverse line feed: on the top margin the region scrolls down instead of the cursor moving.
    if (s.signature == "eM") {
      pending_wrap_ = false;
      if (row_ == top_)
        scroll_down(top_, bottom_, 1);
      else if (row_ > 1)
        --row_;
    }
    return;
  }
  const char final_byte = s.signature.back();
  const auto& p = s.params;
  const int n = param(p, 0, 1);
  // Colours, modes, cursor style and queries leave a pending wrap alone, so a colour change
  // between the 80th glyph and the next does not stop the wrap. The other CSI sequences cancel it.
  if (final_byte != 'm' && final_byte != 'h' && final_byte != 'l' && final_byte != 'q' &&
      final_byte != 'n')
    pending_wrap_ = past_last_column_ = false;
  switch (final_byte) {
    case 'H':
      row_ = std::clamp(param(p, 0, 1), 1, rows_);
      column_ = std::clamp(param(p, 1, 1), 1, columns_);
      break;
    case 'A':
      // The top margin stops only a cursor that starts at or below it. With the margin at 5, four
      // up from row 7 ends on 5, but from row 3 it ends on 1. Moving down mirrors this.
      row_ = row_ >= top_ && row_ - n < top_ ? top_ : std::max(1, row_ - n);
      break;
    case 'B':
      row_ = row_ <= bottom_ && row_ + n > bottom_ ? bottom_ : std::min(rows_, row_ + n);
      break;
    case 'C':
      column_ = std::min(columns_, column_ + n);
      break;
    case 'D':
      // A repeat may have left the cursor one place past the last column. On 80 columns one step
      // left then ends on 80, not 79.
      column_ = std::max(1, column_ + (past_last_column ? 1 : 0) - n);
      break;
    case 'G':
      column_ = std::clamp(n, 1, columns_);
      break;
    case 'd':
      row_ = std::clamp(n, 1, rows_);
      break;
    case 'J': {
      const int mode = param(p, 0, 0);
      if (mode == 2) {
        for (int r = 1; r <= rows_; ++r) erase(r, 1, columns_);
        // On such a terminal clearing the screen also homes the cursor; elsewhere it stays where
        // it was.
        if (quirks_.erase_all_homes) row_ = column_ = 1;
      } else {
        erase(row_, column_, columns_);
        for (int r = row_ + 1; r <= rows_; ++r) erase(r, 1, columns_);
      }
      break;
    }
    case 'K':
      erase(row_, column_, columns_);
      break;
    case 'X':
      // Erases from the cursor without moving it and stops at the edge: 5 cells from column 78 of
      // 80 clear 78 to 80.
      erase(row_, column_, std::min(columns_, column_ + n - 1));
      break;
    case 'b':
      if (!repeat_allowed) {
        error("REP after no glyph: " + printable(s.text));
        break;
      }
      // The repeat is dropped without an error, so the cells it should have filled keep their old
      // content.
      if (quirks_.repeats_only_ascii && last_glyph_ >= 0x80) break;
      // Each copy goes through glyph(), so it wraps and scrolls like one that was sent.
      for (int i = 0; i < n; ++i) glyph(last_glyph_);
      // glyph() has set this again; clearing it makes a second repeat straight after the first an
      // error.
      last_was_glyph_ = false;
      past_last_column_ = quirks_.repeat_passes_last_column && !autowrap_ && column_ == columns_;
      break;
    case 'r': {
      const int top = param(p, 0, 1), bottom = param(p, 1, rows_);
      // A region needs at least two rows and must fit the screen, else the old margins stay. The
      // cursor goes home in either case.
      if (top < bottom && bottom <= rows_) top_ = top, bottom_ = bottom;
      row_ = column_ = 1;
      break;
    }
    case 'S':
      scroll_up(top_, bottom_, n);
      break;
    case 'm':
      if (p.empty()) pen_ = TermCell{};
      // The numbers apply from left to right, so 0;1;31 clears the pen first and leaves it bold
      // and red. An empty parameter, held as -1, clears it too.
      for (int v : p) {
        if (v <= 0)
          pen_ = TermCell{};
        else if (v == 1)
          pen_.bold = true;
        else if (v == 4)
          pen_.underline = true;
        else if (v == 5)
          pen_.blink = true;
        else if (v == 7)
          pen_.reverse = true;
        else if (v == 24)
          pen_.underline = false;
        else if (v == 27)
          pen_.reverse = false;
        else if (v >= 30 && v <= 37)
          pen_.fg = v - 30;
        else if (v == 39)
          pen_.fg = -1;
        else if (v >= 40 && v <= 47)
          pen_.bg = v - 40;
        else if (v == 49)
          pen_.bg = -1;
        else if (v >= 90 && v <= 97)
          pen_.fg = v - 90 + 8;
      }
      break;
    case 'h':
    case 'l':
      if (s.signature == "[?25h" || s.signature == "[?25l") visible_ = final_byte == 'h';
      if (s.signature == "[?7h" || s.signature == "[?7l") autowrap_ = final_byte == 'h';
      break;
    case 'q':
      // The number is kept as sent, and the DECRQSS answer above gives it back.
      shape_ = param(p, 0, 0);
      break;
    case 's':
      // Shares its storage with ESC 7 and ESC 8, so either pair restores what the other saved.
      saved_row_ = row_;
      saved_column_ = column_;
      break;
    case 'u':
      row_ = saved_row_;
      column_ = saved_column_;
      break;
    case 'n':
      // Query 5 gets the "ready" answer, the other the cursor's place: row 3, column 10 gives
      // ESC[3;10R. With a wrap pending it reports the last column.
      if (param(p, 0, 0) == 5)
        replies.push_back("\x1b[0n");
      else
        replies.push_back("\x1b[" + std::to_string(row_) + ";" + std::to_string(column_) + "R");
      break;
    default:
      break;
  }
}

// Makes from one to three models of the profile, each differing where real terminals may. Of the
// caller's quirks only dark_bold and answers_palette are taken over; the others are set here.
std::vector<std::unique_ptr<StrictTerminal>> strict_terminals(
    const terminal::TerminalProfile& profile, StrictTerminal::Quirks kind) {
  StrictTerminal::Quirks quirks;
  quirks.dark_bold = kind.dark_bold;
  quirks.answers_palette = kind.answers_palette;
  quirks.erase_all_homes = profile.name == "ansi-bbs";
  std::vector<std::unique_ptr<StrictTerminal>> out;
  out.push_back(std::make_unique<StrictTerminal>(profile, quirks));
  // A profile whose cud1 is a bare LF counts on LF keeping the column, so the model whose LF also
  // returns to column 1 is made only for other profiles.
  if (profile.cud1 != "\n") {
    quirks.line_feed_returns = true;
    out.push_back(std::make_unique<StrictTerminal>(profile, quirks));
  }
  if (!profile.rep.empty()) {
    // Starts from fresh quirks, so this model neither homes on clearing nor returns on LF,
    // whatever was set above.
    StrictTerminal::Quirks later_rep;
    later_rep.dark_bold = kind.dark_bold;
    later_rep.answers_palette = kind.answers_palette;
    later_rep.repeats_only_ascii = true;
    later_rep.repeat_passes_last_column = true;
    out.push_back(std::make_unique<StrictTerminal>(profile, later_rep));
  }
  return out;
}

// A profile with little beyond cursor addressing, eight colours and a reset; fields not set here
// keep their defaults. In cup, %i adds 1 to both parameters, so 4 and 9 give ESC[5;10H.
terminal::TerminalProfile bare_profile() {
  terminal::TerminalProfile p;
  p.name = "bare";
  p.auto_margins = true;
  p.eat_newline = true;
  p.colors = 8;
  p.cup = "\x1b[%i%p1%d;%p2%dH";
  p.setaf = "\x1b[3%p1%dm";
  p.setab = "\x1b[4%p1%dm";
  p.sgr0 = "\x1b[m";
  return p;
}

}  // namespace support
