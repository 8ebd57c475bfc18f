#include "platform/terminal_profile.h"

#include <term.h>

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Padding ($<5>, $<2*/>) only matters below some hundred baud; the program
// never pads.
std::string without_padding(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string terminfo_string(const char* name) {
  const char* value = tigetstr(name);
  // NULL: absent or cancelled; -1: not a string capability of this entry.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return without_padding(value);
}

bool terminfo_flag(const char* name) { return tigetflag(name) > 0; }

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
  p.sc = "\x1b[s";
  p.rc = "\x1b[u";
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
  return p;
}

std::optional<TerminalProfile> terminfo_profile(const std::string& term, Charset charset) {
  int error = 0;
  // The descriptor is only used for the window size, which is asked elsewhere.
  if (setupterm(term.c_str(), -1, &error) != 0 || error != 1) return std::nullopt;
  TerminalProfile p;
  p.name = term;
  p.charset = charset;
  p.bce = terminfo_flag("bce");
  p.auto_margins = terminfo_flag("am");
  p.eat_newline = terminfo_flag("xenl");
  p.clear_homes = true;
  p.cup = terminfo_string("cup");
  p.home = terminfo_string("home");
  p.cr = terminfo_string("cr");
  p.cuf1 = terminfo_string("cuf1");
  p.cuf = terminfo_string("cuf");
  p.cub1 = terminfo_string("cub1");
  p.cub = terminfo_string("cub");
  p.cuu1 = terminfo_string("cuu1");
  p.cuu = terminfo_string("cuu");
  p.cud1 = terminfo_string("cud1");
  p.cud = terminfo_string("cud");
  p.hpa = terminfo_string("hpa");
  p.vpa = terminfo_string("vpa");
  p.clear = terminfo_string("clear");
  p.el = terminfo_string("el");
  p.ech = terminfo_string("ech");
  p.rep = terminfo_string("rep");
  p.csr = terminfo_string("csr");
  p.ind = terminfo_string("ind");
  p.indn = terminfo_string("indn");
  p.sgr0 = terminfo_string("sgr0");
  p.setaf = terminfo_string("setaf");
  p.setab = terminfo_string("setab");
  p.bold = terminfo_string("bold");
  p.blink = terminfo_string("blink");
  p.civis = terminfo_string("civis");
  p.cnorm = terminfo_string("cnorm");
  p.ss = terminfo_string("Ss");
  p.se = terminfo_string("Se");
  p.sc = terminfo_string("sc");
  p.rc = terminfo_string("rc");
  p.rmam = terminfo_string("rmam");
  p.smam = terminfo_string("smam");
  p.bel = terminfo_string("bel");
  p.u7 = terminfo_string("u7");
  const int colors = tigetnum("colors");
  p.colors = p.setaf.empty() || p.setab.empty() || colors < 8 ? 0 : colors;
  // Only a pair of them is of use: one without the other cannot be undone.
  if (p.civis.empty() || p.cnorm.empty()) p.civis.clear(), p.cnorm.clear();
  if (p.ss.empty()) p.se.clear();
  // Ss in DECSCUSR's own form is the VT family's, where DECRQSS asks for
  // the style (xterm answers; a terminal that does not just stays silent).
  if (p.ss == "\x1b[%p1%d q") p.cursor_style_query = "\x1bP$q q\x1b\\";
  if (p.rmam.empty() || p.smam.empty()) p.rmam.clear(), p.smam.clear();
  if (p.sc.empty() || p.rc.empty()) p.sc.clear(), p.rc.clear();
  del_curterm(cur_term);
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

ProfileChoice choose_profile(const char* term, Charset charset) {
  ProfileChoice choice;
  const std::string name = term ? term : "";
  if (charset == Charset::cp437 || names_ansi_bbs(name)) {
    choice.profile = ansi_bbs_profile(charset);
    return choice;
  }
  if (!name.empty()) choice.profile = terminfo_profile(name, charset);
  if (!choice.profile) {
    choice.profile = conservative_profile(charset);
    return choice;
  }
  if (choice.profile->cup.empty()) {
    choice.refusal = "zurora: the terminal type \"" + name +
                     "\" cannot place the cursor (its terminfo entry has no cup); set TERM to the "
                     "terminal's type";
    choice.profile.reset();
  }
  return choice;
}

Charset charset_from_environment() {
  const char* value = std::getenv("ZURORA_CHARSET");
  if (value && (std::strcmp(value, "cp437") == 0 || std::strcmp(value, "CP437") == 0))
    return Charset::cp437;
  return Charset::utf8;
}

}  // namespace platform
