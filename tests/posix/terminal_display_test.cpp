// Taking the terminal back after the interpreter, on a real pseudo-terminal:
// after the bundled interpreter's "cls", and when the interpreter never
// started, nothing is asked and nothing repainted; after another one the
// cursor is asked for, and a reply that comes too late never becomes keys.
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

// Stands the test at the far end of a pseudo-terminal: the display, keyboard and writer work on
// the slave side, while the test plays the terminal on the master side, reading what was sent and
// typing answers.
class ReclaimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::signals::install();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    // The slave can be opened only once it has been granted and unlocked, so these two calls come
    // before the open.
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave_, 0);
    auto choice = platform::choose_profile("xterm", terminal::Charset::utf8);
    ASSERT_TRUE(choice.profile);
    profile_ = *choice.profile;
    tty_ = std::make_unique<platform::TtyMode>(slave_);
    keyboard_ = std::make_unique<platform::TerminalKeyboard>(slave_, terminal::Charset::utf8, clocks_);
    writer_ = std::make_unique<platform::TerminalWriter>(slave_, clocks_);
    keyboard_->set_output(writer_.get());
    display_ = std::make_unique<platform::TerminalDisplay>(profile_, *tty_, *writer_, keyboard_.get());
  }
  void TearDown() override {
    // The display was built on the other three objects, so it goes first; the descriptors are
    // closed last, after the objects that were given the slave. This also runs when SetUp stopped
    // half-way: the pointers are then null and an unopened descriptor is still -1.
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
      // 50 ms of silence counts as the end of the output, so even a call that finds nothing takes
      // that long.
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
    // Throws away the output of the frame and the release, so that the next sent() returns only
    // what came after them.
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

}  // namespace
