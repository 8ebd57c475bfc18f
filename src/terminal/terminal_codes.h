// A terminal profile turned into the bytes to send, once at start-up: every
// cursor move, count, colour and glyph that the 80x25 screen can need is a
// table entry, so drawing never expands a parameterized string. An empty
// entry is a sequence the terminal lacks. Rows and columns count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/screen.h"
#include "terminal/terminal_profile.h"

namespace terminal {

// One attribute change: its bytes, and its parameters when it is a plain
// SGR sequence (CSI parameters m) that can be joined with others into one.
struct SgrPart {
  std::string bytes;
  std::optional<std::string> parameters;
  bool present() const { return !bytes.empty(); }
};

class TerminalCodes {
 public:
  explicit TerminalCodes(const TerminalProfile& profile);

  const TerminalProfile& profile() const { return profile_; }

  const std::string& cup(int row, int column) const { return cup_[index(row, column)]; }
  // The cheapest of the one-step move repeated and the counted move.
  const std::string& right(int n) const { return right_[n]; }
  const std::string& left(int n) const { return left_[n]; }
  const std::string& up(int n) const { return up_[n]; }
  const std::string& down(int n) const { return down_[n]; }  // never a line feed
  // n line feeds, where the terminal moves down on one and keeps the
  // column: on the region's bottom row it scrolls instead.
  const std::string& line_feeds(int n) const { return line_feeds_[n]; }
  // n times CR LF, where a line feed may return to column 1 as well: to
  // column 1 of the row n below on either kind of terminal.
  const std::string& new_lines(int n) const { return new_lines_[n]; }
  const std::string& hpa(int column) const { return hpa_[column]; }
  const std::string& vpa(int row) const { return vpa_[row]; }
  const std::string& ech(int n) const { return ech_[n]; }
  const std::string& indn(int n) const { return indn_[n]; }
  // What follows a glyph so that it shows `n` times in all (2-80).
  const std::string& repeat(int n) const { return repeat_[n]; }
  // The scroll region from row `top` to row `bottom`.
  std::string csr(int top, int bottom) const;
  // ANSI order, 0-15; 8-15 where the entry has sixteen colours, or where
  // its terminal may say it has (SGR 90-97).
  const SgrPart& setaf(int color) const { return setaf_[color]; }
  const SgrPart& setab(int color) const { return setab_[color]; }  // 0-7

  // One byte's glyph as it goes to the terminal: UTF-8, or raw CP437 with a
  // printable stand-in where a raw byte would act as a control.
  const std::string& glyph(std::uint8_t byte) const { return glyphs_[byte]; }
  // The same packed for the text of a row: its bytes in the memory of a
  // four-byte word (a glyph has at most three), and how many there are.
  std::uint32_t glyph_word(std::uint8_t byte) const { return glyph_words_[byte]; }
  std::uint8_t glyph_size(std::uint8_t byte) const { return glyph_sizes_[byte]; }
  // Bytes whose glyphs look alike have one look: 0 and 32 both show blank.
  std::uint8_t look(std::uint8_t byte) const { return looks_[byte]; }
  bool blank(std::uint8_t byte) const { return looks_[byte] == ' '; }

  // Ss with DECSCUSR's number n (0-6).
  const std::string& cursor_style(int n) const {
    return cursor_styles_[static_cast<std::size_t>(n)];
  }

  SgrPart sgr0, bold, blink;
  // Without colours: reverse video, and underline on and off (empty where
  // only sgr0 ends it).
  SgrPart reverse, underline, underline_off;
  std::string home, clear, el, ind;
  std::string cr;  // a CR alone, as a move to column 1: empty where it is none
  // own_cursor_shape: back to the terminal's own shape, CSI 0 SP q where Ss
  // is DECSCUSR (xterm, VTE, st, tmux and kitty take 0 as their default),
  // else the entry's Se.
  std::string civis, cnorm, underline_cursor, block_cursor, own_cursor_shape, sc, rc, rmam, smam,
      bel, u7, cursor_style_query, palette_query, status_query;

 private:
  static int index(int row, int column) { return (row - 1) * console::screen_columns + column - 1; }

  TerminalProfile profile_;
  std::array<std::string, console::screen_rows * console::screen_columns> cup_;
  std::array<std::string, console::screen_columns + 1> right_, left_, hpa_, ech_, repeat_;
  std::array<std::string, console::screen_rows + 1> up_, down_, line_feeds_, new_lines_, vpa_,
      indn_;
  std::array<std::string, 7> cursor_styles_;
  std::array<SgrPart, 16> setaf_;
  std::array<SgrPart, 8> setab_;
  std::array<std::string, 256> glyphs_;
  std::array<std::uint32_t, 256> glyph_words_{};
  std::array<std::uint8_t, 256> glyph_sizes_{};
  std::array<std::uint8_t, 256> looks_{};
};

}  // namespace terminal
