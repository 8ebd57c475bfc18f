// Which profile a terminal gets: terminfo's entry for TERM, the ANSI-BBS
// subset for the ANSI.SYS family and for CP437, the conservative one for a
// TERM unset, empty or unknown, and one clear line for an entry that cannot
// place the cursor; the character set ZURORA_CHARSET names.
#include "posix/terminfo_profile.h"
#include "terminal/terminal_profile.h"

#include <gtest/gtest.h>

#include <string>

#include "support/board.h"
#include "support/posix/terminfo_entries.h"

namespace {

using terminal::Charset;
using platform::choose_profile;

TEST(TerminalProfile, ChosenByTermAndCharset) {
  support::ScratchDir dir;
  ASSERT_TRUE(support::compile_test_entries(dir.path()));
  support::ScopedEnv terminfo("TERMINFO", dir.path());
  const struct {
    const char* term;  // nullptr: unset
    Charset charset;
    const char* profile;  // nullptr: refused
  } cases[] = {
      {"xterm-256color", Charset::utf8, "xterm-256color"},
      {"screen", Charset::utf8, "screen"},
      {"xterm-256color", Charset::cp437, "ansi-bbs"},  // ZURORA_CHARSET=cp437
      {"ansi", Charset::utf8, "ansi-bbs"},
      {"pcansi", Charset::utf8, "ansi-bbs"},
      {"pcansi-25", Charset::utf8, "ansi-bbs"},
      {"ansi.sys", Charset::utf8, "ansi-bbs"},
      {"syncterm", Charset::utf8, "ansi-bbs"},
      {"ansi-bbs", Charset::cp437, "ansi-bbs"},
      {nullptr, Charset::utf8, "conservative"},
      {"", Charset::utf8, "conservative"},
      {"no-such-terminal", Charset::utf8, "conservative"},
      {"zurora-bare", Charset::utf8, "zurora-bare"},
      {"dumb", Charset::utf8, nullptr},
      {"zurora-nothing", Charset::utf8, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "(unset)");
    const platform::ProfileChoice choice = choose_profile(c.term, c.charset);
    if (c.profile) {
      ASSERT_TRUE(choice.profile);
      EXPECT_EQ(choice.profile->name, c.profile);
      EXPECT_EQ(choice.profile->charset, c.charset);
      EXPECT_EQ(choice.refusal, "");
    } else {
      EXPECT_FALSE(choice.profile);
      // One line that names what the terminal cannot do.
      EXPECT_NE(choice.refusal.find("(its terminfo entry has no cup)"), std::string::npos)
          << choice.refusal;
      EXPECT_NE(choice.refusal.find(c.term), std::string::npos);
      EXPECT_EQ(choice.refusal.find('\n'), std::string::npos);
    }
  }
}

TEST(TerminalProfile, ReadFromTerminfo) {
  const auto xterm = platform::terminfo_profile("xterm-256color", Charset::utf8);
  ASSERT_TRUE(xterm);
  EXPECT_TRUE(xterm->bce);
  EXPECT_EQ(xterm->colors, 256);
  EXPECT_EQ(xterm->indn, "\x1b[%p1%dS");
  EXPECT_EQ(xterm->ss, "\x1b[%p1%d q");
  // DECSCUSR's own form: the style at start is asked for with DECRQSS.
  EXPECT_EQ(xterm->cursor_style_query, "\x1bP$q q\x1b\\");
  EXPECT_FALSE(xterm->rep.empty());
  EXPECT_FALSE(xterm->wraps_at_once());
  const auto screen = platform::terminfo_profile("screen", Charset::utf8);
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->bce);
  EXPECT_TRUE(screen->ss.empty());
  EXPECT_TRUE(screen->cursor_style_query.empty());
  EXPECT_TRUE(terminal::ansi_bbs_profile(Charset::cp437).cursor_style_query.empty());
  EXPECT_TRUE(terminal::conservative_profile(Charset::utf8).cursor_style_query.empty());
  const auto linux_console = platform::terminfo_profile("linux", Charset::utf8);
  ASSERT_TRUE(linux_console);
  EXPECT_TRUE(linux_console->indn.empty());
  EXPECT_EQ(linux_console->ind, "\n");
  // Padding is never sent.
  const auto vt100 = platform::terminfo_profile("vt100", Charset::utf8);
  ASSERT_TRUE(vt100);
  EXPECT_EQ(vt100->cup, "\x1b[%i%p1%d;%p2%dH");
  EXPECT_EQ(vt100->colors, 0);
}

TEST(TerminalProfile, QuestionsOnlyWhereTheyCannotShow) {
  // GNU screen shows a DCS as text: inside it (STY), or with a TERM of its
  // family outside tmux (which sets TMUX), the style is not asked for, nor
  // the palette. The palette is asked where the entry has eight colours,
  // but not on the Linux console, which would show it as text.
  const struct {
    const char* term;  // nullptr: unset
    const char* sty;   // nullptr: unset
    const char* tmux;  // nullptr: unset
    bool style, palette;
  } cases[] = {
      {"xterm-256color", nullptr, nullptr, true, false},
      {"xterm", nullptr, nullptr, true, true},
      {"tmux-256color", nullptr, "/tmp/tmux-1000/default,1,0", true, false},
      {"screen.xterm-256color", "1234.pts-0.host", nullptr, false, false},
      {"screen.xterm-256color", nullptr, nullptr, false, false},
      {"screen.xterm-256color", nullptr, "/tmp/tmux-1000/default,1,0", true, false},
      {"screen", nullptr, nullptr, false, false},
      {"screen", nullptr, "/tmp/tmux-1000/default,1,0", false, true},
      {"xterm-256color", "1234.pts-0.host", nullptr, false,
       false},  // a TERM set by hand inside screen
      {"xterm", "1234.pts-0.host", nullptr, false, false},
      {"xterm-256color", "", nullptr, true, false},
      {"linux", nullptr, nullptr, false, false},
      {"vt100", nullptr, nullptr, false, false},
      {"ansi", nullptr, nullptr, false, false},
      {nullptr, nullptr, nullptr, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term ? c.term : "(unset)") + " STY=" + (c.sty ? c.sty : "(unset)") +
                 " TMUX=" + (c.tmux ? c.tmux : "(unset)"));
    support::ScopedEnv sty("STY", c.sty ? std::optional<std::string>(c.sty) : std::nullopt);
    support::ScopedEnv tmux("TMUX", c.tmux ? std::optional<std::string>(c.tmux) : std::nullopt);
    const platform::ProfileChoice choice = choose_profile(c.term, Charset::utf8);
    ASSERT_TRUE(choice.profile);
    EXPECT_EQ(!choice.profile->cursor_style_query.empty(), c.style);
    EXPECT_EQ(choice.profile->palette_query, c.palette ? "\x1b]4;9;?\x1b\\" : "");
  }
}

TEST(TerminalProfile, AnsiBbsFamilyNames) {
  for (const char* name : {"ansi", "ansi-m", "ansi.sys", "ansi.sysk", "nansi.sys", "pcansi",
                           "pcansi-43-m", "syncterm", "ansi-bbs", "ansi80x25"})
    EXPECT_TRUE(terminal::names_ansi_bbs(name)) << name;
  for (const char* name : {"xterm", "ansi-nt", "ansi77", "vt100", "", "an"})
    EXPECT_FALSE(terminal::names_ansi_bbs(name)) << name;
}

// ZURORA_CHARSET takes cp437 in either of its two spellings, and nothing
// (unset or empty) for UTF-8; anything else is refused in one line.
TEST(TerminalProfile, CharsetSetting) {
  const struct {
    const char* value;  // nullptr: unset
    Charset charset;
    const char* fault;
  } cases[] = {
      {nullptr, Charset::utf8, ""},
      {"", Charset::utf8, ""},
      {"cp437", Charset::cp437, ""},
      {"CP437", Charset::cp437, ""},
      {"437", Charset::utf8,
       "ZURORA_CHARSET: \"437\": it takes cp437, for a CP437 terminal; unset it for UTF-8"},
      {"Cp437", Charset::utf8,
       "ZURORA_CHARSET: \"Cp437\": it takes cp437, for a CP437 terminal; unset it for UTF-8"},
      {"utf8", Charset::utf8,
       "ZURORA_CHARSET: \"utf8\": it takes cp437, for a CP437 terminal; unset it for UTF-8"},
      {"cp437\x1b[2J", Charset::utf8,
       "ZURORA_CHARSET: \"cp437\\x1B[2J\": it takes cp437, for a CP437 terminal; unset it for "
       "UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    const terminal::CharsetSetting setting = terminal::charset_setting(c.value);
    EXPECT_EQ(setting.charset, c.charset);
    EXPECT_EQ(setting.fault, c.fault);
  }
}

}  // namespace
