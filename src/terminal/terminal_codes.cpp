#include "terminal/terminal_codes.h"

#include <cassert>
#include <cstring>
#include <string_view>

#include "console/cp437.h"
#include "terminal/parameters.h"

namespace terminal {
namespace {

using console::screen_columns;
using console::screen_rows;

// A parameterized capability with its parameters filled in; empty when the
// terminal lacks it.
std::string expand(const std::string& capability, int a, int b = 0) {
  return expand_parameters(capability, a, b);
}

std::string repeated(const std::string& step, int n) {
  std::string out;
  if (step.empty()) return out;
  for (int i = 0; i < n; ++i) out += step;
  return out;
}

// The shorter of two ways, either of which may be missing.
std::string cheaper(std::string a, std::string b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return b.size() < a.size() ? b : a;
}

SgrPart sgr_part(std::string bytes) {
  SgrPart part{std::move(bytes), std::nullopt};
  const std::string& b = part.bytes;
  if (b.size() >= 3 && b[0] == '\x1b' && b[1] == '[' && b.back() == 'm' &&
      b.find_first_not_of("0123456789;", 2) == b.size() - 1) {
    std::string parameters = b.substr(2, b.size() - 3);
    part.parameters = parameters.empty() ? "0" : parameters;
  }
  return part;
}

// A plain SGR part that resets every attribute on its way (CSI m, CSI 0;24 m).
bool resets(const SgrPart& part) {
  if (!part.parameters) return false;
  std::string_view rest = *part.parameters;
  for (;;) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view field = rest.substr(0, semicolon);
    if (field.find_first_not_of('0') == std::string_view::npos) return true;
    if (semicolon == std::string_view::npos) return false;
    rest.remove_prefix(semicolon + 1);
  }
}

// rep is "%p1%c" and a tail in the count alone (CSI n-1 b): the glyph is
// written as usual, so a UTF-8 glyph can be repeated too, and the tail is
// kept. Any other form of rep is not used.
std::string repeat_tail(const std::string& rep, int n) {
  if (rep.empty()) return {};
  const std::string x = expand(rep, 'x', n), y = expand(rep, 'y', n);
  if (x.size() < 2 || y.size() != x.size() || x[0] != 'x' || y[0] != 'y' || x.substr(1) != y.substr(1) ||
      x.find('x', 1) != std::string::npos)
    return {};
  return x.substr(1);
}

}  // namespace

TerminalCodes::TerminalCodes(const TerminalProfile& profile) : profile_(profile) {
  const TerminalProfile& p = profile_;
  for (int r = 1; r <= screen_rows; ++r)
    for (int c = 1; c <= screen_columns; ++c) cup_[index(r, c)] = expand(p.cup, r - 1, c - 1);
  // A line feed moves down a row where it does not scroll: as cud1, or as
  // the line end that scrolls on the last row. Where it may return to
  // column 1 too, only a CR before it makes the column sure.
  const bool cud1_feeds = p.cud1 == "\n";
  const std::string line_feed = cud1_feeds || p.ind == "\n" ? "\n" : "";
  const std::string new_line = line_feed.empty() || p.cr.empty() ? "" : p.cr + line_feed;
  for (int n = 1; n <= screen_columns; ++n) {
    right_[n] = cheaper(repeated(p.cuf1, n), expand(p.cuf, n));
    left_[n] = cheaper(repeated(p.cub1, n), expand(p.cub, n));
    hpa_[n] = expand(p.hpa, n - 1);
    ech_[n] = expand(p.ech, n);
    if (n >= 2) repeat_[n] = repeat_tail(p.rep, n);
  }
  for (int n = 1; n <= screen_rows; ++n) {
    up_[n] = cheaper(repeated(p.cuu1, n), expand(p.cuu, n));
    down_[n] = cheaper(cud1_feeds ? std::string() : repeated(p.cud1, n), expand(p.cud, n));
    line_feeds_[n] = p.line_feed_returns ? "" : repeated(line_feed, n);
    new_lines_[n] = p.line_feed_returns ? repeated(new_line, n) : "";
    vpa_[n] = expand(p.vpa, n - 1);
    if (n <= console::text_rows) indn_[n] = expand(p.indn, n);
  }
  if (p.colors > 0) {
    for (int c = 0; c < 16; ++c)
      if (c < 8 || p.colors >= 16) setaf_[c] = sgr_part(expand(p.setaf, c));
    for (int c = 0; c < 8; ++c) setab_[c] = sgr_part(expand(p.setab, c));
  }
  // An eight-colour entry whose terminal may say it has sixteen: the
  // bright foregrounds as SGR 90-97, used once it has said so.
  if (p.colors > 0 && p.colors < 16 && !p.palette_query.empty())
    for (int c = 8; c < 16; ++c) setaf_[c] = sgr_part("\x1b[" + std::to_string(90 + c - 8) + "m");
  sgr0 = sgr_part(p.sgr0);
  // Bold and blink can be used only where sgr0 can end them, and so can
  // reverse and underline.
  if (sgr0.present()) {
    bold = sgr_part(p.bold);
    blink = sgr_part(p.blink);
    if (p.colors == 0) {
      reverse = sgr_part(p.rev);
      underline = sgr_part(p.smul);
      // Only a plain SGR that keeps the other attributes ends the
      // underline alone: vt100's rmul, CSI m, resets them all.
      SgrPart off = sgr_part(p.rmul);
      if (underline.present() && off.parameters && !resets(off)) underline_off = std::move(off);
    }
  }
  home = p.home;
  if (p.lone_cr_moves) cr = p.cr;
  clear = p.clear;
  el = p.el;
  ind = p.ind;
  civis = p.civis;
  cnorm = p.cnorm;
  for (int n = 0; n < 7; ++n) cursor_styles_[static_cast<std::size_t>(n)] = expand(p.ss, n);
  underline_cursor = cursor_styles_[4];
  block_cursor = cursor_styles_[2];
  own_cursor_shape = p.ss == decscusr ? cursor_styles_[0] : p.se;
  sc = p.sc;
  rc = p.rc;
  rmam = p.rmam;
  smam = p.smam;
  bel = p.bel;
  u7 = p.u7;
  cursor_style_query = p.cursor_style_query;
  palette_query = p.palette_query;
  status_query = p.status_query;

  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    std::string& g = glyphs_[b];
    if (p.charset == Charset::utf8) {
      console::cp437::append_utf8(g, console::cp437::to_unicode(byte));
      looks_[b] = b == 0 ? ' ' : byte;
    } else if (b == 0 || b == 255) {
      g = " ";
      looks_[b] = ' ';
    } else if (b < 32 || b == 127) {
      // No safe encoding on a CP437 terminal: a raw control would act.
      g = ".";
      looks_[b] = '.';
    } else {
      g = std::string(1, static_cast<char>(byte));
      looks_[b] = byte;
    }
    assert(g.size() <= sizeof glyph_words_[b]);
    std::memcpy(&glyph_words_[b], g.data(), g.size());
    glyph_sizes_[b] = static_cast<std::uint8_t>(g.size());
  }
}

std::string TerminalCodes::csr(int top, int bottom) const {
  return expand(profile_.csr, top - 1, bottom - 1);
}

}  // namespace terminal
