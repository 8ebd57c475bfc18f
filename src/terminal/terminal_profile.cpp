#include "terminal/terminal_profile.h"

#include <cstdlib>
#include <cstring>

#include "console/setting_value.h"

namespace terminal {
namespace {

// The ANSI sequences that both fixed tables have: cursor addressing, the
// counted moves, EL, the eight colours with bold and blink, and the bell.
TerminalProfile ansi_basics(const char* name, Charset charset) {
  TerminalProfile p;
  p.name = name;
  p.charset = charset;
  p.auto_margins = true;
  p.colors = 8;
  p.cup = "\x1b[%i%p1%d;%p2%dH";
  p.home = "\x1b[H";
  p.cr = "\r";
  p.cuf = "\x1b[%p1%dC";
  p.cub = "\x1b[%p1%dD";
  p.cuu = "\x1b[%p1%dA";
  p.cud = "\x1b[%p1%dB";
  p.el = "\x1b[K";
  p.sgr0 = "\x1b[0m";
  p.setaf = "\x1b[3%p1%dm";
  p.setab = "\x1b[4%p1%dm";
  p.bold = "\x1b[1m";
  p.blink = "\x1b[5m";
  p.bel = "\a";
  return p;
}

}  // namespace

TerminalProfile ansi_bbs_profile(Charset charset) {
  TerminalProfile p = ansi_basics("ansi-bbs", charset);
  p.eat_newline = false;  // writing column 80 moves to the next row at once
  p.bce = true;
  p.clear_homes = false;  // ANSI.SYS homes on ED 2J, other clients need not
  p.cuf1 = "\x1b[C";
  p.cub1 = "\x1b[D";
  p.cuu1 = "\x1b[A";
  p.cud1 = "\x1b[B";
  p.clear = "\x1b[2J";
  p.ind = "\n";  // on the last row the whole screen scrolls
  p.line_feed_returns = true;
  p.lone_cr_moves = false;
  p.sc = "\x1b[s";
  p.rc = "\x1b[u";
  // ANSI.SYS answers where the cursor is, and BBS software asks it so.
  p.status_query = "\x1b[6n";
  return p;
}

TerminalProfile conservative_profile(Charset charset) {
  TerminalProfile p = ansi_basics("conservative", charset);
  // Every terminal of the VT family waits on the last column before it
  // wraps, so the bottom right cell can be written; the ANSI.SYS family,
  // which does not, has a TERM and a profile of its own.
  p.eat_newline = true;
  p.bce = false;
  p.clear_homes = true;
  p.clear = "\x1b[H\x1b[2J";
  p.status_query = "\x1b[5n";
  return p;
}

TerminalProfile windows_console_profile() {
  TerminalProfile p = ansi_basics("windows-console", Charset::utf8);
  // The console host in its virtual terminal mode: the VT family's moves
  // and erases, sixteen colours, margins that can be turned off and a
  // cursor that can be hidden and shaped. Its erase is not counted on to
  // fill with the current background, nor its scroll region and line ends
  // on to scroll (wine's console gets both wrong): rows that move are
  // written again, which costs a local console nothing.
  p.eat_newline = true;
  p.bce = false;
  p.colors = 16;
  p.line_feed_returns = true;
  p.clear = "\x1b[H\x1b[2J";
  p.cuf1 = "\x1b[C";
  p.cub1 = "\x1b[D";
  p.cuu1 = "\x1b[A";
  p.cud1 = "\x1b[B";
  p.hpa = "\x1b[%i%p1%dG";
  p.vpa = "\x1b[%i%p1%dd";
  p.ech = "\x1b[%p1%dX";
  p.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
  p.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m";
  p.civis = "\x1b[?25l";
  p.cnorm = "\x1b[?25h";
  p.ss = "\x1b[%p1%d q";
  p.se = "\x1b[0 q";
  p.rmam = "\x1b[?7l";
  p.smam = "\x1b[?7h";
  return p;
}

bool names_ansi_bbs(std::string_view term) {
  static constexpr std::string_view names[] = {
      "ansi",         "ansi-m",    "ansi-mono",  "ansi-bbs", "ansi.sys",         "ansi.sysk",
      "ansi.sys-old", "nansi.sys", "nansi.sysk", "ansi-emx", "ansi-color-2-emx", "ansi-color-3-emx",
  };
  for (std::string_view name : names)
    if (term == name) return true;
  for (std::string_view prefix : {"pcansi", "syncterm", "ansi80x25"})
    if (term.substr(0, prefix.size()) == prefix) return true;
  return false;
}

CharsetSetting charset_setting(const char* value) {
  CharsetSetting setting;
  if (value == nullptr || *value == '\0') return setting;
  if (std::strcmp(value, "cp437") == 0 || std::strcmp(value, "CP437") == 0) {
    setting.charset = Charset::cp437;
    return setting;
  }
  setting.fault = std::string(charset_variable) + ": " + console::quoted_value(value) +
                  ": it takes cp437, for a CP437 terminal; unset it for UTF-8";
  return setting;
}

CharsetSetting charset_from_environment() { return charset_setting(std::getenv(charset_variable)); }

}  // namespace terminal
