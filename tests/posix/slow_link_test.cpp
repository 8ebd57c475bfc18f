// The whole program on its own terminal display and key reader behind a
// 2,400 bit/s link that does not tell its speed (a pseudo-terminal behind
// SSH says 38,400), with a terminal that answers the program's questions
// once it has shown what came before them, 50 ms away each way. Pages
// typed past are never drawn, the clock is on time while the menu draws,
// X during the draw leaves at once, and a terminal that answers nothing
// gets the same screens. Wherever everything sent has crossed, the
// terminal shows the model cell by cell.
#include "support/posix/slow_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "menu/command_loop.h"
#include "posix/printer_device.h"
#include "posix/terminfo_profile.h"
#include "program/program.h"
#include "support/board.h"
#include "terminal/terminal_profile.h"

namespace {

using namespace std::chrono_literals;
using console::Nanos;

// Caller records as a board writes them, 68 bytes a line with its CR LF.
std::string callers_log(int lines) {
  std::string log;
  for (int i = 0; i < lines; ++i) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "07-01-1996 %02d:%02d  Rick Jones %-5d Tulsa, OK     2400 bps  %2d min\r\n",
                  10 + i / 60 % 14, i % 60, 100 + i * 7, 1 + i % 59);
    log += text;
  }
  return log;
}

double seconds(Nanos t) { return static_cast<double>(t.count()) / 1e9; }

// The program on the demo board behind the link, the sysop's keys scripted.
class SlowLinkRun {
 public:
  SlowLinkRun(const char* term, support::SlowLink::Settings settings)
      : link_(profile(term), settings) {
    dir_.copy_demo();
    dir_.write("callers.log", callers_log(260));
  }
  support::SlowLink& link() { return link_; }
  // Runs the program until the script of keys has run out and the program
  // has ended; then the display ends and the link carries the rest.
  std::string run() {
    console::Console console(link_.display(), link_, link_.clocks);
    link_.watch(console);
    support::SlowLink::Interpreter interpreter(link_);
    platform::LinuxPrinter printer("/dev/null", 200ms);
    program::Program program(console, interpreter, printer);
    EXPECT_EQ(menu::run(program), 0);
    link_.finish();
    return link_.failures;
  }
  // The terminal's row as the sysop sees it, box glyphs as #.
  std::string row(int r) const {
    std::string out;
    for (int c = 1; c <= 80; ++c) {
      const char32_t ch = link_.terminal().cell(r, c).ch;
      out += ch < 0x80 ? static_cast<char>(ch) : '#';
    }
    return out;
  }
  bool shows(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (row(r).find(text) != std::string::npos) return true;
    return false;
  }

 private:
  static terminal::TerminalProfile profile(const char* term) {
    if (std::string(term) == "ansi-bbs") return terminal::ansi_bbs_profile(terminal::Charset::utf8);
    auto p = platform::terminfo_profile(term, terminal::Charset::utf8);
    if (!p) throw std::runtime_error(std::string("no terminfo entry for ") + term);
    return *p;
  }
  support::ScratchDir dir_;
  support::SlowLink link_;
};

struct LinkCase {
  const char* term;
  bool answers;
};
void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.term << (c.answers ? "" : ", answering nothing");
}

class TypedPast : public testing::TestWithParam<LinkCase> {};

// Eleven Enters 40 ms apart at the first pause of a 260-line log: eleven
// pauses, then the question. What crosses after the first Enter is about
// a page and the question, not the ten pages between.
TEST_P(TypedPast, PagesTypedPastAreNeverDrawn) {
  SlowLinkRun run(GetParam().term, {2400, 50ms, GetParam().answers});
  support::SlowLink& link = run.link();
  const Nanos start = link.clocks.monotonic();
  const Nanos enters = start + 30s;  // the first page has long crossed then
  link.type_at(start + 15s, "d");
  for (int i = 0; i < 11; ++i) link.type_at(enters + i * 40ms, "\r");
  link.type_at(enters + 40s, "\r");  // declines the erase
  link.type_at(enters + 60s, "x");
  std::size_t before = 0, at_question = 0;
  Nanos question_at{};
  bool paused = false;
  link.on_shown = [&](Nanos now) {
    if (now < enters) {
      before = link.bytes_shown;
      paused = paused || run.shows("<ENTER>");
    } else if (at_question == 0 && run.shows("Do you wish to Erase callers.log")) {
      at_question = link.bytes_shown;
      question_at = now;
    }
  };
  EXPECT_EQ(run.run(), "");
  EXPECT_TRUE(paused);
  ASSERT_NE(at_question, 0u) << "the question never showed";
  if (!GetParam().answers) return;  // the same screens, paced as without questions
  // A page is about 1,600 bytes here, ten pages typed past 16,000.
  EXPECT_LE(at_question - before, 3200u);
  EXPECT_LE(seconds(question_at - enters), 15.0);
}

INSTANTIATE_TEST_SUITE_P(SlowLink, TypedPast,
                         testing::Values(LinkCase{"xterm", true}, LinkCase{"ansi-bbs", true},
                                         LinkCase{"ansi-bbs", false}, LinkCase{"xterm", false}));

// With TERM=xterm on a terminal that has sixteen colours and shows bold as
// it is (VTE, kitty), the palette's answer comes a round trip after the
// start, when the whole menu is on its way already: nothing is held back
// before the first answer. The glyphs shown bold for a bright colour are
// then written again in place, nothing cleared, so wherever everything has
// crossed the terminal shows the model, for the glyphs' bytes once more.
// Beside it, the same terminal that brightens bold and leaves the question
// unanswered (PuTTY) gets today's picture.
TEST(SlowLinkPalette, AnAnswerAfterTheMenuWentOutBrightensItInPlace) {
  support::StrictTerminal::Quirks answering;
  answering.dark_bold = true;
  answering.answers_palette = true;
  std::size_t bytes[2] = {};
  for (const bool answers : {false, true}) {
    SCOPED_TRACE(answers ? "answering" : "not answering");
    SlowLinkRun run("xterm",
                    {2400, 50ms, true, answers ? answering : support::StrictTerminal::Quirks{}});
    support::SlowLink& link = run.link();
    const Nanos x_at = link.clocks.monotonic() + 30s;
    link.type_at(x_at, "x");
    link.on_shown = [&](Nanos now) {
      if (now < x_at) bytes[answers] = link.bytes_shown;
    };
    EXPECT_EQ(run.run(), "");
    const std::string menu = link.wire.substr(0, bytes[answers]);
    EXPECT_EQ(menu.find("\x1b[H\x1b[2J"), menu.rfind("\x1b[H\x1b[2J")) << "cleared again";
  }
  // The menu's 2,300 bytes, and the bright glyphs' again.
  EXPECT_LT(bytes[true] - bytes[false], bytes[false] / 2);
}

// The time of day a clock text (" 9:30:05 AM") says, in seconds; -1 when
// the row holds none (or one half written).
int clock_seconds(const std::string& text) {
  int h = 0, m = 0, sec = 0;
  char half[3] = {};
  if (std::sscanf(text.c_str(), " %d:%d:%d %2s", &h, &m, &sec, half) != 4) return -1;
  if (h == 12) h = 0;
  return (h + (std::string(half) == "PM" ? 12 : 0)) * 3600 + m * 60 + sec;
}

// After a short view, declined, the menu draws: about 2,000 bytes, eight
// seconds of the link. The ticks due meanwhile go out in their turn, ahead
// of what is left of the menu: the clock the sysop sees is never more than
// two seconds behind (a second and a half, and the clock's own second).
// The heysysop log viewed (C), its erase declined 30 s on: the menu draws.
Nanos view_then_decline(support::SlowLink& link) {
  const Nanos declined = link.clocks.monotonic() + 30s;
  link.type_at(declined - 20s, "c");
  link.type_at(declined, "\r");
  return declined;
}

TEST(SlowLinkClock, TheClockIsOnTimeWhileTheMenuDraws) {
  SlowLinkRun run("xterm", {2400, 50ms, true});
  support::SlowLink& link = run.link();
  const Nanos start = link.clocks.monotonic();
  const int start_of_day = 9 * 3600 + 30 * 60;  // the test's clock starts at 9:30:00
  const Nanos declined = view_then_decline(link);
  link.type_at(declined + 30s, "x");
  double latest = 0;
  Nanos drawn{};
  link.on_shown = [&](Nanos now) {
    if (now < declined + 1s || drawn != Nanos{}) return;
    if (run.row(22).find('#') != std::string::npos && run.row(4).find('#') != std::string::npos &&
        run.shows("[X]")) {
      drawn = now;
      return;
    }
    const int shown = clock_seconds(run.row(1).substr(0, 12));
    if (shown >= 0) latest = std::max(latest, start_of_day + seconds(now - start) - shown);
  };
  EXPECT_EQ(run.run(), "");
  ASSERT_NE(drawn, Nanos{}) << "the menu never came";
  EXPECT_GT(seconds(drawn - declined), 4.0);  // the draw took long enough to tell
  EXPECT_LE(latest, 2.0);
}

// X one second into the menu's draw: the exit screen replaces what is left
// of the menu, and shows within three seconds.
TEST(SlowLinkClock, XDuringTheMenusDrawLeavesAtOnce) {
  SlowLinkRun run("xterm", {2400, 50ms, true});
  support::SlowLink& link = run.link();
  const Nanos x_at = view_then_decline(link) + 1s;
  link.type_at(x_at, "x");
  Nanos left{};
  link.on_shown = [&](Nanos now) {
    if (left == Nanos{} && run.row(8).find("= Goodbye, sysop! =") != std::string::npos &&
        run.row(12).find('[') == std::string::npos)
      left = now;
  };
  EXPECT_EQ(run.run(), "");
  ASSERT_NE(left, Nanos{}) << "the exit screen never came";
  EXPECT_LE(seconds(left - x_at), 3.0);
}

}  // namespace
