// What a terminal can do, as the renderer needs to know it: one value,
// filled once at start-up by the platform (on Linux from the terminfo entry
// that TERM names), or from a fixed table where terminfo does not serve
// (the ANSI-BBS clients, a TERM that is unset, empty or unknown). Strings are in terminfo's own form,
// with %p parameters; an empty string is a capability the terminal lacks,
// and the renderer then takes the fallback written beside its use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "terminal/charset.h"

namespace terminal {

struct TerminalProfile {
  std::string name;  // the TERM it was read for, or the fixed table's name
  Charset charset = Charset::utf8;

  bool bce = false;          // an erase fills with the current background
  bool auto_margins = true;  // am: writing the last column wraps
  bool eat_newline = false;  // xenl: after the last column the cursor waits there
  bool clear_homes = true;   // `clear` leaves the cursor at row 1, column 1
  int colors = 0;            // 0 when setaf or setab is missing
  // A line feed may also return to column 1: many CP437 clients take LF as
  // CR LF, and so does a terminal whose output is processed. It then moves
  // down only after a CR, where the column is 1 either way.
  bool line_feed_returns = false;
  // A CR alone moves the cursor to column 1. Not so for a client that draws
  // on a growing canvas (ansilove, and art viewers like it), which takes a
  // CR only before a LF: there CR goes out only in CR LF.
  bool lone_cr_moves = true;

  // Cursor moves.
  std::string cup, home, cr, cuf1, cuf, cub1, cub, cuu1, cuu, cud1, cud, hpa, vpa;
  // Erasing and repeating, in the current background where bce holds.
  std::string clear, el, ech, rep;
  // Scrolling: a region, and a line end (ind) or a count (indn) at its bottom.
  std::string csr, ind, indn;
  // Attributes; reverse video and underline serve only where the terminal
  // has no colours.
  std::string sgr0, setaf, setab, bold, blink, rev, smul, rmul;
  // The cursor: visibility, shape (Ss with 2 block, 4 underline; Se back to
  // the entry's own), save and restore of its position.
  std::string civis, cnorm, ss, se, sc, rc;
  // Automatic margins off and on again.
  std::string rmam, smam;
  std::string bel;
  std::string u7;  // the cursor position query, answered as CSI row;column R
  // The request for the cursor's style (DECRQSS for DECSCUSR), answered as
  // DCS 1 $ r n SP q ST by a terminal that knows it.
  std::string cursor_style_query;
  // Where the entry has eight colours: the question for the palette's
  // colour 9 (OSC 4 ; 9 ; ? ST), answered OSC 4 ; 9 ; rgb:R/G/B by a
  // terminal that has sixteen. Such a terminal may not brighten bold (VTE
  // and kitty do not by default), so there the bright colours go out as
  // SGR 90-97. Empty: not asked, where the question could show as text.
  std::string palette_query;
  // A question the terminal answers once it has shown all that came before
  // it, which paces the output on a link that does not tell its speed:
  // DSR's CSI 5 n (answered CSI 0 n) on a terminal of the ECMA-48 kind, the
  // position question on the ANSI.SYS family. Empty: none is asked.
  std::string status_query;

  // Writing the last column moves to the next row at once (am without xenl,
  // and no way to turn it off): such a terminal scrolls when the bottom
  // right cell is written.
  bool wraps_at_once() const { return auto_margins && !eat_newline && rmam.empty(); }
};

// Ss in DECSCUSR's own form, the VT family's: 0 is the terminal's own
// shape, and DECRQSS asks for the one it has.
inline constexpr std::string_view decscusr = "\x1b[%p1%d q";

// The ANSI.SYS subset that BBS clients follow (ZURORA_CHARSET=cp437, or a
// TERM such as ansi, pcansi, ansi.sys, syncterm, ansi-bbs): CUP, CUU, CUD,
// CUF, CUB, ED 2J, EL, SGR 0/1/5/7/30-37/40-47 and CSI s/u, with CR LF, LF
// and BEL. An erase and a scroll fill with the current colours; writing
// column 80 moves to the next row at once; a line feed may return to column
// 1, and a CR alone may not.
TerminalProfile ansi_bbs_profile(Charset charset);

// For a TERM that is unset, empty or unknown to terminfo: cursor addressing,
// relative moves, ED, EL and the eight colours with bold, the sequences
// every ANSI terminal of the last decades understands, and nothing assumed
// beyond them (no bce, no scroll region, no cursor hiding) but the VT
// family's wait on the last column.
TerminalProfile conservative_profile(Charset charset);

// The Windows console in its virtual terminal mode (Windows 10 and later,
// Windows Terminal, wine's console): sixteen colours, UTF-8 glyphs.
TerminalProfile windows_console_profile();

// True for the names of the ANSI.SYS family of terminals.
bool names_ansi_bbs(std::string_view term);

inline constexpr char charset_variable[] = "ZURORA_CHARSET";

// A ZURORA_CHARSET value: cp437 or CP437 sends raw CP437 bytes; unset
// (nullptr) or empty, UTF-8. Any other value is refused, in one line.
struct CharsetSetting {
  Charset charset = Charset::utf8;
  std::string fault;  // empty when the value is good
};
CharsetSetting charset_setting(const char* value);
CharsetSetting charset_from_environment();

}  // namespace terminal
