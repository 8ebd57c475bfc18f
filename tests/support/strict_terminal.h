// A small strict terminal with exactly the powers of one profile: it knows a
// sequence only if one of the profile's capabilities sends it (a CSI by its
// final byte and private marker, a mode by its number, SGR by each
// parameter), and reports every other control, sequence or stray byte as an
// error. It plays them as a VT-class terminal does, with the profile's own
// quirks: erases and scrolls fill with the current background only where
// bce holds (else with the terminal's own colours), the last column wraps
// at once where am comes without xenl, a scroll region stops CUU and CUD at
// its margins, and REP repeats only a glyph that came just before it. SGR
// keeps bold, blink, underline and reverse video apart from the colours.
// Where the profile sends a CR only in CR LF, anything else after a CR is
// an error.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "terminal/terminal_profile.h"
#include "support/test_terminal.h"

namespace support {

class StrictTerminal : public TestTerminal {
 public:
  struct Quirks {
    bool erase_all_homes = false;  // ED 2 homes the cursor, as ANSI.SYS does
    bool waits_on_last_column = false;  // as VT terminals do, whatever the profile says
    bool line_feed_returns = false;     // LF is CR LF, as many CP437 clients take it
    // REP as some terminals that have it do: it repeats nothing but an
    // ASCII character (tmux 3.3), and one that reaches the last column
    // leaves the cursor a column past it, where a move left starts from
    // (kitty, with the margins off).
    bool repeats_only_ascii = false;
    bool repeat_passes_last_column = false;
    // Bold keeps colours 0-7 as they are (VTE, kitty), where others show
    // them bright.
    bool dark_bold = false;
    // Asked for the palette's colour 9 (OSC 4 ; 9 ; ?), it answers, and it
    // knows SGR 90-97 (xterm, VTE, kitty). Without it the question goes
    // unanswered, and 90-97 are sequences the profile lacks (PuTTY, as far
    // as the program may know).
    bool answers_palette = false;
  };
  StrictTerminal(const terminal::TerminalProfile& profile, int rows = 25, int columns = 80);
  StrictTerminal(const terminal::TerminalProfile& profile, Quirks quirks, int rows = 25,
                 int columns = 80);

  void feed(std::string_view bytes) override;
  TermCell cell(int row, int column) const override { return grid_[index(row, column)]; }
  TermCursor cursor() const override;
  int bells() const override { return bells_; }
  std::string errors() const override { return errors_; }
  bool brightens_bold() const override { return !quirks_.dark_bold; }
  // From now on bold shows dark: whatever is still bold for a bright
  // colour shows as wrong.
  void darken_bold() { quirks_.dark_bold = true; }
  // Answers to the cursor position, device status, cursor style and palette
  // questions it was sent.
  std::vector<std::string> replies;

 private:
  struct Sequence {
    char kind = 0;            // 'c' a control byte, 'e' ESC, '[' CSI, ']' OSC, 'P' DCS
    std::string signature;    // what names it among the profile's powers
    std::vector<int> params;  // CSI parameters, -1 where empty
    std::string text;         // its bytes
  };
  int index(int row, int column) const { return (row - 1) * columns_ + column - 1; }
  void learn(const std::string& capability_bytes);
  void act(const Sequence& s);
  void glyph(char32_t ch);
  void line_feed();
  void scroll_up(int top, int bottom, int count);
  void scroll_down(int top, int bottom, int count);
  void erase(int row, int first, int last);
  TermCell erased() const;
  void error(const std::string& what);
  // Splits `bytes` into sequences, glyphs going to `on_glyph`.
  template <class Glyph, class Seq>
  void split(std::string_view bytes, Glyph on_glyph, Seq on_sequence);

  terminal::TerminalProfile profile_;
  Quirks quirks_;
  int rows_, columns_;
  std::vector<TermCell> grid_;
  std::set<std::string> known_;
  std::set<int> sgr_known_;
  int row_ = 1, column_ = 1;
  bool pending_wrap_ = false;
  bool autowrap_;
  int top_ = 1, bottom_;
  TermCell pen_;
  int saved_row_ = 1, saved_column_ = 1;
  bool visible_ = true;
  int shape_ = 0;
  int bells_ = 0;
  bool last_was_glyph_ = false;
  char32_t last_glyph_ = ' ';
  bool past_last_column_ = false;  // after a REP, as kitty leaves it
  bool cr_waiting_ = false;        // a CR came, where only CR LF may
  void lone_cr_check(bool line_feed_next);
  std::string partial_;            // an incomplete sequence or character at the end of a feed
  std::string errors_;
};

// The strict terminals to play a profile's bytes on: its model (ED 2 homes
// the cursor on the ANSI-BBS one, as ANSI.SYS does), the same model taking
// LF as CR LF, unless the profile's own step down is a line feed (an entry
// whose cud1 is LF says LF keeps the column there), and where the profile
// has REP, the model with the REP of tmux 3.3 and kitty. Each has the bold
// and the palette of `kind`.
std::vector<std::unique_ptr<StrictTerminal>> strict_terminals(
    const terminal::TerminalProfile& profile, StrictTerminal::Quirks kind = {});

// An entry with cursor addressing, the eight colours and sgr0, and nothing
// else: no erase, no scrolling, no moves.
terminal::TerminalProfile bare_profile();

}  // namespace support
