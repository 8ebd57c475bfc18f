// Keys typed ahead on a real terminal's bytes: a frame goes out only before
// a wait that blocks, so the pages the sysop typed past are never sent, and
// at every such wait the terminal (libvterm and the strict model of the
// profile) shows the model cell by cell. Bells rung on a page typed past
// ring after the frame that shows what came before them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "menu/command_loop.h"
#include "posix/printer_device.h"
#include "posix/terminfo_profile.h"
#include "program/program.h"
#include "scenario/log_fixtures.h"
#include "support/board.h"
#include "support/posix/played_display.h"
#include "support/posix/vterm_terminal.h"
#include "support/strict_terminal.h"
#include "terminal/terminal_profile.h"

namespace {

using namespace std::chrono_literals;

// What had gone to the terminal at each wait that blocked.
struct AtWait {
  std::size_t bytes;
  int frames;
  std::string row24;  // of the model
};

struct ViewRun {
  std::vector<AtWait> waits;
  std::string failures;
  int bells = 0;
};

// The view of callers.log (key D), with `answers` typed at once while the
// first pause waits.
ViewRun view_with_answers_typed_at_once(const std::string& log, const std::string& answers) {
  auto profile = platform::terminfo_profile("xterm", terminal::Charset::utf8);
  if (!profile) throw std::runtime_error("no terminfo entry for xterm");
  support::StrictTerminal strict(*profile);
  support::VtermTerminal vterm;
  support::ScratchDir dir;
  dir.write("callers.log", log);
  support::FakeClocks clocks;
  support::ScriptedKeyboard keyboard(clocks);
  keyboard.type("d");
  keyboard.type_after(2s, answers);
  support::PlayedDisplay display(*profile, {&strict, &vterm});
  console::Console console(display, keyboard, clocks);
  display.watch(console);
  ViewRun run;
  keyboard.on_block = [&] {
    display.check(console.screen(), "at a wait");
    run.waits.push_back(
        {display.wire.size(), display.frames, support::trim_right(console.screen().row_text(24))});
  };
  support::PlayedInterpreter interpreter(display, false);
  platform::LinuxPrinter printer("/dev/null", 200ms);
  program::Program program(console, interpreter, printer);
  EXPECT_EQ(menu::run(program), 0);
  display.finish();
  run.failures = display.failures;
  run.bells = static_cast<int>(std::count(display.wire.begin(), display.wire.end(), '\a'));
  return run;
}

TEST(TypedAhead, PagesTypedPastAreNeverSent) {
  // Eleven pauses, then the question; all eleven answers come at the first.
  const ViewRun run =
      view_with_answers_typed_at_once(log_fixtures::numbered_log(260), std::string(11, '\r'));
  EXPECT_EQ(run.failures, "");
  ASSERT_EQ(run.waits.size(), 2u);  // the first pause and the question
  const AtWait& pause = run.waits[0];
  const AtWait& question = run.waits[1];
  EXPECT_EQ(pause.row24, "<ENTER>");
  EXPECT_EQ(question.row24.rfind("Do you wish to Erase callers.log", 0), 0u) << question.row24;
  // One frame took the terminal from the first page to the question: about
  // one screenful, where the ten pages in between would be ten.
  EXPECT_EQ(question.frames - pause.frames, 1);
  EXPECT_LT(question.bytes - pause.bytes, pause.bytes);
}

TEST(TypedAhead, BellsOnPagesTypedPastRingAfterTheFrame) {
  // Bells on pages 3 and 5 of a view whose answers were all typed at once:
  // each rings, once the terminal shows what came before it (the played
  // display checks the terminal against the model at every bell).
  std::string log;
  for (int n = 1; n <= 120; ++n)
    log += "line " + std::to_string(n) + (n == 50 || n == 100 ? "\a" : "") + "\r\n";
  const ViewRun run = view_with_answers_typed_at_once(log, std::string(5, '\r'));
  EXPECT_EQ(run.failures, "");
  EXPECT_EQ(run.bells, 2);
  ASSERT_EQ(run.waits.size(), 2u);
  EXPECT_EQ(run.waits[1].frames - run.waits[0].frames, 1);
}

}  // namespace
