// Terminal profiles on Linux: what the terminfo entry that TERM names says
// the terminal can do, read through libtinfo, and the choice among it and
// the fixed tables.
#include "posix/terminfo_profile.h"

#include <term.h>

#include <cstdlib>
#include <cstring>

namespace platform {

using terminal::Charset;
using terminal::TerminalProfile;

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

bool has_value(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// GNU screen takes a DCS for text to pass on to the terminal outside it,
// and what it passes shows there: on row 1, before the clock, for the
// question about the cursor's style. Inside it neither that question nor
// the palette's is asked. Inside screen STY is set; a TERM of screen's
// family says so too, but for tmux, which may go by the same names and
// sets TMUX.
bool inside_gnu_screen(const std::string& term) {
  if (has_value("STY")) return true;
  const bool screen_family =
      term == "screen" || term.starts_with("screen.") || term.starts_with("screen-");
  return screen_family && !has_value("TMUX");
}

// The Linux console answers no palette question, and one that ends an OSC
// at its first byte shows the rest as text. Its entries: linux, linux-*,
// linux2.6, ...
bool names_linux_console(const std::string& entry) { return entry.starts_with("linux"); }

}  // namespace

std::optional<TerminalProfile> terminfo_profile(const std::string& entry, Charset charset) {
  int error = 0;
  // The descriptor is only used for the window size, which is asked elsewhere.
  if (setupterm(entry.c_str(), -1, &error) != 0 || error != 1) return std::nullopt;
  TerminalProfile p;
  p.name = entry;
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
  p.rev = terminfo_string("rev");
  p.smul = terminfo_string("smul");
  p.rmul = terminfo_string("rmul");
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
  if (p.ss == terminal::decscusr) p.cursor_style_query = "\x1bP$q q\x1b\\";
  // A terminal that places the cursor with ECMA-48's CSI answers its
  // device status question too.
  if (p.cup.rfind("\x1b[", 0) == 0) p.status_query = "\x1b[5n";
  // Eight colours in ECMA-48's SGR: the terminal may have sixteen all the
  // same, and says so when asked for the palette's colour 9.
  if (p.colors == 8 && p.setaf == "\x1b[3%p1%dm" && !p.status_query.empty() &&
      !names_linux_console(entry))
    p.palette_query = "\x1b]4;9;?\x1b\\";
  if (p.rmam.empty() || p.smam.empty()) p.rmam.clear(), p.smam.clear();
  if (p.sc.empty() || p.rc.empty()) p.sc.clear(), p.rc.clear();
  del_curterm(cur_term);
  return p;
}

ProfileChoice choose_profile(const char* term_variable, Charset charset) {
  ProfileChoice choice;
  const std::string name = term_variable ? term_variable : "";
  if (charset == Charset::cp437 || terminal::names_ansi_bbs(name)) {
    choice.profile = terminal::ansi_bbs_profile(charset);
    return choice;
  }
  if (!name.empty()) choice.profile = terminfo_profile(name, charset);
  if (!choice.profile) {
    choice.profile = terminal::conservative_profile(charset);
    return choice;
  }
  if (choice.profile->cup.empty()) {
    choice.refusal = "zurora: the terminal type \"" + name +
                     "\" cannot place the cursor (its terminfo entry has no cup); set TERM to the "
                     "terminal's type";
    choice.profile.reset();
    return choice;
  }
  if (inside_gnu_screen(name)) {
    choice.profile->cursor_style_query.clear();
    choice.profile->palette_query.clear();
  }
  return choice;
}

}  // namespace platform
