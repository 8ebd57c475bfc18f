// A terminal too small to show the screen: keys wait for the picture, so
// that nothing acts, and nothing is erased, on a screen the sysop cannot
// see; X at the menu still leaves, through the exit screen.
#include <gtest/gtest.h>

#include <string>

#include "scenario/log_fixtures.h"
#include "support/board.h"

namespace {

using log_fixtures::expect_menu;
using namespace std::chrono_literals;
using support::Scenario;

void write_board(const support::ScratchDir& dir) {
  dir.write("heysysop.log", "sysop, are you there?\r\n");
  dir.write("callers.log", "a caller\r\n");
}

// A view key typed while the window is small runs the view only once the
// window shows the screen again.
TEST(SmallWindow, MenuKeysWaitUntilTheMenuCanBeSeen) {
  Scenario s;
  write_board(s.dir);
  s.display.set_shows_screen(false);
  bool ran_unseen = false;
  s.display.on_release = [&] { ran_unseen |= !s.display.shows_screen(); };
  s.keyboard.type("c");
  s.keyboard.pause(3s, [&] {
    EXPECT_EQ(s.display.releases, 0);
    s.display.set_shows_screen(true);
  });
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.display.releases, 1);
  EXPECT_FALSE(ran_unseen);
  EXPECT_EQ(s.row(6), "Do you wish to Erase heysysop.log");
}

// Answers typed at the erase questions while the window is small wait: the
// log is erased only once the questions can be seen, and not at all while
// they cannot.
TEST(SmallWindow, AnswersWaitAtQuestionsTheSysopCannotSee) {
  for (const bool grows_again : {false, true}) {
    SCOPED_TRACE(grows_again ? "the window grows again" : "the window stays small");
    Scenario s;
    write_board(s.dir);
    s.keyboard.type("c");
    s.keyboard.pause(1s, [&] { s.display.set_shows_screen(false); });
    s.keyboard.type_after(1s, "y\ry\r");
    if (grows_again)
      s.keyboard.pause(3s, [&] {
        EXPECT_TRUE(s.dir.exists("heysysop.log"));
        s.display.set_shows_screen(true);
      });
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(s.dir.exists("heysysop.log"), !grows_again);
    EXPECT_TRUE(s.dir.exists("callers.log"));
    if (grows_again) expect_menu(s.console);
  }
}

// X leaves while the window is small, through the exit screen; behind
// another key it waits with it, so the keys still act in their order.
TEST(SmallWindow, XAtTheMenuLeavesUnseenThroughTheExitScreen) {
  for (const char* keys : {"x", "X"}) {
    SCOPED_TRACE(keys);
    Scenario s;
    write_board(s.dir);
    s.display.set_shows_screen(false);
    s.keyboard.type(keys);
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(s.display.releases, 1);  // the exit screen's "cls"
    EXPECT_EQ(s.row(5), std::string(19, ' ') + "= Thank you for using Quorvane Logs =");
  }
  Scenario s;
  write_board(s.dir);
  s.display.set_shows_screen(false);
  s.keyboard.type("dx");
  s.keyboard.pause(3s, [&] {
    EXPECT_EQ(s.display.releases, 0);
    s.display.set_shows_screen(true);
  });
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.display.releases, 1);
  EXPECT_EQ(s.row(6), "Do you wish to Erase callers.log x");
}

// Keys that come from redirected input are no sysop's typing: they act as
// they come, whatever the terminal shows.
TEST(SmallWindow, RedirectedKeysDoNotWait) {
  Scenario s;
  write_board(s.dir);
  s.display.set_shows_screen(false);
  s.keyboard.set_stream(true);
  s.keyboard.type("cn\r");
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.display.releases, 1);
  EXPECT_TRUE(s.dir.exists("heysysop.log"));
}

}  // namespace
