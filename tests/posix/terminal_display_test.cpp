// Taking the terminal back after the interpreter, on a real pseudo-terminal:
// after the bundled interpreter's "cls", and when the interpreter never
// started, nothing is asked and nothing repainted; after another one the
// cursor is asked for, and a reply that comes too late never becomes keys.
// The palette's answer sets the bright colours of the frames, before the
// first or after it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "posix/signals.h"
#include "posix/system_clocks.h"
#include "posix/terminal_display.h"
#include "posix/terminal_keyboard.h"
#include "posix/terminal_writer.h"
#include "posix/terminfo_profile.h"
#include "terminal/terminal_profile.h"
#include "posix/tty.h"

namespace {

using console::Aftermath;
using namespace std::chrono_literals;

class ReclaimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::signals::install();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave_, 0);
    auto xterm = platform::terminfo_profile("xterm", terminal::Charset::utf8);
    ASSERT_TRUE(xterm);
    profile_ = *xterm;
    tty_ = std::make_unique<platform::TtyMode>(slave_);
    keyboard_ = std::make_unique<platform::TerminalKeyboard>(slave_, terminal::Charset::utf8, clocks_);
    writer_ = std::make_unique<platform::TerminalWriter>(slave_, clocks_);
    keyboard_->set_output(writer_.get());
    display_ = std::make_unique<platform::TerminalDisplay>(profile_, *tty_, *writer_, keyboard_.get());
  }
  void TearDown() override {
    display_.reset();
    writer_.reset();
    keyboard_.reset();
    tty_.reset();
    close(slave_);
    close(master_);
  }
  // What the terminal was sent since the last call.
  std::string sent() {
    std::string out;
    char buffer[4096];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) return out;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return out;
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }
  void answer(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // A frame of the menu-like screen, then the screen handed over.
  console::Screen shown_then_released() {
    console::Screen screen;
    console::Damage damage;
    console::Cell pen;
    pen.fg = 14;
    pen.bg = 4;
    screen.move_to(3, 10);
    screen.glyphs("before the run", pen, damage);
    display_->present(screen, damage);
    display_->release(screen);
    sent();
    return screen;
  }

  int master_ = -1, slave_ = -1;
  platform::SystemClocks clocks_;
  terminal::TerminalProfile profile_;
  std::unique_ptr<platform::TtyMode> tty_;
  std::unique_ptr<platform::TerminalKeyboard> keyboard_;
  std::unique_ptr<platform::TerminalWriter> writer_;
  std::unique_ptr<platform::TerminalDisplay> display_;
};

TEST_F(ReclaimTest, KnownScreensAskNothingAndPaintNothing) {
  for (const Aftermath aftermath : {Aftermath::unchanged, Aftermath::known_clear}) {
    SCOPED_TRACE(static_cast<int>(aftermath));
    const console::Screen before = shown_then_released();
    std::deque<console::Key> typed;
    const auto where = display_->reclaim(typed, aftermath);
    ASSERT_TRUE(where);
    // The text starts at column 10 of row 3 and is 14 characters long, which leaves the cursor at
    // column 24; a cleared screen has it at the top left, 1,1.
    EXPECT_EQ(*where, aftermath == Aftermath::unchanged ? (console::Position{3, 24}) : (console::Position{1, 1}));
    const std::string reclaimed = sent();
    EXPECT_EQ(reclaimed.find("\x1b[6n"), std::string::npos) << "asked for the cursor";
    // The next frame of the same screen, or of the blank one the bundled
    // "cls" leaves, sends no cell.
    console::Screen next = aftermath == Aftermath::unchanged ? before : console::Screen{};
    console::Damage none;
    display_->present(next, none);
    const std::string frame = sent();
    EXPECT_EQ(frame.find("before"), std::string::npos);
    // A blank cell painted again would show up as a space, which the search for the text above
    // would miss.
    EXPECT_EQ(frame.find(' '), std::string::npos) << "a cell was written again";
  }
}

TEST_F(ReclaimTest, OtherInterpreterIsAskedWhereItLeftTheCursor) {
  shown_then_released();
  // The reply has to come from a second thread, because reclaim() keeps this one waiting for it.
  std::thread reply([this] {
    std::this_thread::sleep_for(20ms);
    answer("\x1b[5;7R");
  });
  std::deque<console::Key> typed;
  const auto where = display_->reclaim(typed, Aftermath::cleared);
  // Joined before the first ASSERT: a failed one returns from the test, and destroying a thread
  // still joinable would end the whole process.
  reply.join();
  EXPECT_NE(sent().find("\x1b[6n"), std::string::npos);
  ASSERT_TRUE(where);
  EXPECT_EQ(*where, (console::Position{5, 7}));
  EXPECT_TRUE(typed.empty());
}

TEST_F(ReclaimTest, LateReplyNeverBecomesAKey) {
  shown_then_released();
  std::deque<console::Key> typed;
  // Nobody answers here, so reclaim() gives up without a position; the reply is written only
  // afterwards, with a real key right behind it.
  EXPECT_FALSE(display_->reclaim(typed, Aftermath::unknown));
  answer("\x1b[5;7Rq");
  keyboard_->wait(typed, std::nullopt);
  // The first wait has no time limit and may return with the first key; this one leaves time for
  // stray keys from the reply to turn up, so that the count of one means something.
  keyboard_->wait(typed, clocks_.monotonic() + 50ms);
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed.front(), console::Key::character('q'));
}

// The palette's answer on the real display, with TERM=xterm: the first
// frame's bright colours are bold, or 90-97 where the answer came before
// it (taken by a look for keys); an answer after it sends again only the
// glyphs shown bold, with nothing cleared.
class PaletteTest : public ReclaimTest {
 protected:
  // The frame of a line in yellow on red beside one in brown on red, and
  // what goes after it once the keys are looked at.
  std::pair<std::string, std::string> frames(bool answered_first) {
    EXPECT_NE(sent().find("\x1b]4;9;?\x1b\\"), std::string::npos);
    const std::string answers = "\x1b]4;9;rgb:ffff/5555/5555\x1b\\\x1b[0n";
    std::deque<console::Key> keys;
    if (answered_first) {
      answer(answers);
      keyboard_->wait(keys, clocks_.monotonic() + 50ms);
    }
    console::Screen screen;
    console::Damage damage;
    console::Cell yellow, brown;
    yellow.fg = 14;
    yellow.bg = brown.bg = 4;
    brown.fg = 6;
    screen.move_to(4, 17);
    screen.glyphs("bright", yellow, damage);
    screen.glyphs("dark", brown, damage);
    display_->present(screen, damage);
    // The keys are looked at, and each status question the writer asks to
    // pace what follows answered.
    const std::string frame = sent();
    if (!answered_first)
      answer(answers);
    else if (frame.find("\x1b[5n") != std::string::npos)
      answer("\x1b[0n");
    std::string after;
    for (int i = 0; i < 10; ++i) {
      keyboard_->wait(keys, clocks_.monotonic() + 50ms);
      const std::string more = sent();
      after += more;
      if (more.find("\x1b[5n") == std::string::npos) break;
      answer("\x1b[0n");
    }
    EXPECT_TRUE(keys.empty());
    return {frame, after};
  }
};

TEST_F(PaletteTest, AnsweredBeforeTheFirstFrame) {
  const auto [frame, after] = frames(true);
  EXPECT_NE(frame.find("\x1b[93;41mbright"), std::string::npos) << frame;
  EXPECT_EQ(frame.find("\x1b[1;"), std::string::npos) << frame;
  EXPECT_EQ(after.find("bright"), std::string::npos) << after;
}

TEST_F(PaletteTest, AnsweredAfterTheFirstFrame) {
  const auto [frame, after] = frames(false);
  EXPECT_NE(frame.find("\x1b[1;33;41mbright"), std::string::npos) << frame;
  EXPECT_NE(after.find("\x1b[93mbright"), std::string::npos) << after;
  EXPECT_EQ(after.find("dark"), std::string::npos) << after;
  EXPECT_EQ(after.find("\x1b[2J"), std::string::npos) << after;
}

}  // namespace
