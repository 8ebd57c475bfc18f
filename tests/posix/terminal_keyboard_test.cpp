// The terminal's key reader on a pipe standing in for the terminal: the
// cursor position reply among typed keys, a terminal that never answers,
// a lone Escape, an answer in pieces far apart, the answers to the
// writer's questions, SIGINT as Ctrl-Break, a terminal that goes away,
// keys read while another program runs, a request to end while a reply is
// due, and the palette's answer.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "posix/signals.h"
#include "posix/system_clocks.h"
#include "posix/terminal_keyboard.h"
#include "posix/terminal_writer.h"

namespace {

using console::Key;
using namespace std::chrono_literals;

class TerminalKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::signals::install();
    ASSERT_EQ(pipe(fds_), 0);
  }
  void TearDown() override {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void type(const std::string& bytes) { ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // An answer that comes while the end waits for it is read, not left for
  // the shell.
  void expect_drained(platform::TerminalKeyboard& keyboard, const std::string& late) {
    std::thread answer([&] {
      std::this_thread::sleep_for(100ms);
      type(late);
    });
    keyboard.drain_late_reply();
    answer.join();
    pollfd p{fds_[0], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "left for the shell: " << late.substr(1);
  }
  // The keys read in a wait and a short look after it, as text.
  std::string keys_read(platform::TerminalKeyboard& keyboard) {
    std::deque<Key> keys;
    keyboard.wait(keys, std::nullopt);
    keyboard.wait(keys, clocks_.monotonic() + 10ms);
    std::string text;
    for (Key k : keys) text += k.text();
    return text;
  }
  int fds_[2] = {-1, -1};
  platform::SystemClocks clocks_;
};

TEST_F(TerminalKeyboardTest, CursorReplyAmongKeysTypedMeanwhile) {
  platform::TerminalKeyboard keyboard(fds_[0], terminal::Charset::utf8, clocks_);
  type("ab\x1b[5;10Rc");
  std::deque<Key> typed;
  auto where = keyboard.read_cursor_report(typed, 500ms);
  ASSERT_TRUE(where);
  EXPECT_EQ(*where, (console::Position{5, 10}));
  std::deque<Key> rest;
  keyboard.wait(rest, clocks_.monotonic());
  std::string keys;
  for (const auto& q : {typed, rest})
    for (Key k : q) keys += k.text();
  EXPECT_EQ(keys, "abc");
}

// The system's clocks, with the monotonic one moved on by the test.
class ShiftedClocks : public platform::SystemClocks {
 public:
  console::Nanos monotonic() override { return platform::SystemClocks::monotonic() + shift; }
  console::Nanos shift{0};
};

TEST_F(TerminalKeyboardTest, TerminalThatNeverAnswersIsGivenUpOn) {
  ShiftedClocks clocks;
  platform::TerminalKeyboard keyboard(fds_[0], terminal::Charset::utf8, clocks);
  std::deque<Key> typed;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(keyboard.read_cursor_report(typed, 50ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  // A reply that comes late is dropped: it never becomes keys.
  type("x\x1b[3;4Ry");
  keyboard.wait(typed, std::nullopt);
  keyboard.wait(typed, clocks.monotonic() + 50ms);
  std::string keys;
  for (Key k : typed) keys += k.text();
  EXPECT_EQ(keys, "xy");
  typed.clear();
  // One that never comes is forgotten a while later: the same bytes are
  // then a key again, Ctrl-F3.
  EXPECT_FALSE(keyboard.read_cursor_report(typed, 50ms));
  clocks.shift = 10s;
  type("\x1b[1;5R");
  keyboard.wait(typed, std::nullopt);
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed.front(), Key::extended(console::scan::ctrl_f1 + 2));
}

TEST_F(TerminalKeyboardTest, LateReplyIsDrainedAtTheEnd) {
  platform::TerminalKeyboard keyboard(fds_[0], terminal::Charset::utf8, clocks_);
  std::deque<Key> typed;
  EXPECT_FALSE(keyboard.read_cursor_report(typed, 20ms));
  expect_drained(keyboard, "\x1b[7;7R");
}

TEST_F(TerminalKeyboardTest, LoneEscapeAfterTheDelay) {
  platform::TerminalKeyboard keyboard(fds_[0], terminal::Charset::utf8, clocks_);
  type("\x1b");
  std::deque<Key> keys;
  keyboard.wait(keys, std::nullopt);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys.front(), Key::character(27));
}

TEST_F(TerminalKeyboardTest, InterruptFromOutsideIsCtrlBreak) {
  platform::TerminalKeyboard keyboard(fds_[0], terminal::Charset::utf8, clocks_);
  raise(SIGINT);
  std::deque<Key> keys;
  keyboard.wait(keys, clocks_.monotonic() + 1s);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys.front().is_break());
}

TEST_F(TerminalKeyboardTest, TerminalGoneEndsTheProgram) {
  platform::TerminalKeyboard keyboard(fds_[0], terminal::Charset::utf8, clocks_);
  close(fds_[1]);
  fds_[1] = -1;
  std::deque<Key> keys;
  EXPECT_THROW(keyboard.wait(keys, std::nullopt), platform::Terminated);
}

// Keys read while the interpreter runs are held, and come in order before
// the ones typed after it, the cursor reply taken out from among them.
TEST_F(TerminalKeyboardTest, KeysReadWhileBusyComeFirstInOrder) {
  platform::TerminalKeyboard keyboard(fds_[0], terminal::Charset::utf8, clocks_);
  type("ye");
  keyboard.wait_for_event();
  type("s\r");
  keyboard.wait_for_event();
  type("\x1b[3;1Rn");
  std::deque<Key> typed;
  ASSERT_TRUE(keyboard.read_cursor_report(typed, 500ms));
  keyboard.wait(typed, clocks_.monotonic());
  std::string keys;
  for (Key k : typed) keys += k.text();
  EXPECT_EQ(keys, "yes\rn");
}

// A request to end that comes while the cursor reply is due waits for the
// reply, so that it is not left for the shell; then the program ends.
TEST_F(TerminalKeyboardTest, RequestToEndWaitsForTheReply) {
  platform::TerminalKeyboard keyboard(fds_[0], terminal::Charset::utf8, clocks_);
  std::thread terminal([this] {
    raise(SIGTERM);
    std::this_thread::sleep_for(50ms);
    type("\x1b[7;2R");
  });
  std::deque<Key> typed;
  EXPECT_THROW(keyboard.read_cursor_report(typed, 2s), platform::Terminated);
  terminal.join();
  console::withdraw_termination();
  pollfd p{fds_[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "the reply was left unread";
  EXPECT_TRUE(typed.empty());
}

TEST_F(TerminalKeyboardTest, WaitReturnsAtItsLimit) {
  platform::TerminalKeyboard keyboard(fds_[0], terminal::Charset::utf8, clocks_);
  std::deque<Key> keys;
  const auto until = clocks_.monotonic() + 30ms;
  keyboard.wait(keys, until);
  EXPECT_TRUE(keys.empty());
  EXPECT_GE(clocks_.monotonic(), until);
}

// An answer cut in two crosses a network far apart: past its ESC [ it is
// held up to the sequence limit, not the Escape key's delay, and none of it
// becomes keys (the C of a device attributes answer would run the menu's
// C). Past the limit it is dropped whole.
TEST_F(TerminalKeyboardTest, AnAnswerInPiecesFarApartIsNoKeys) {
  ShiftedClocks clocks;
  platform::TerminalKeyboard keyboard(fds_[0], terminal::Charset::utf8, clocks);
  std::deque<Key> keys;
  type("\x1b[?1;");
  keyboard.wait(keys, clocks.monotonic() + 60ms);
  clocks.shift += 1s;
  type("2c");
  keyboard.wait(keys, clocks.monotonic() + 60ms);
  EXPECT_TRUE(keys.empty());
  type("\x1b[?1;");
  keyboard.wait(keys, clocks.monotonic() + 10ms);
  clocks.shift += terminal::sequence_limit;
  keyboard.wait(keys, clocks.monotonic() + 10ms);  // the limit ran out: dropped
  type("x");
  keyboard.wait(keys, std::nullopt);
  std::string text;
  for (Key k : keys) text += k.text();
  EXPECT_EQ(text, "x");
}

// The writer's questions: their answers go to the writer, never to the
// keys, also when they come late, after it gave up on them, or at the end.
TEST_F(TerminalKeyboardTest, AnswersToTheWritersQuestionsGoToTheWriter) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  platform::TerminalKeyboard keyboard(fds_[0], terminal::Charset::utf8, clocks_);
  {
    platform::TerminalWriter writer(out[1], clocks_);
    keyboard.set_output(&writer);
    writer.take();
    writer.ask_with("\x1b[5n", terminal::AnswerKind::status, keyboard);
    writer.send("menu");
    writer.write_some();
    ASSERT_TRUE(writer.clock().question_pending());
    type("a\x1b[0nb");
    EXPECT_EQ(keys_read(keyboard), "ab");
    EXPECT_TRUE(writer.clock().limiting());
    EXPECT_FALSE(writer.clock().question_pending());

    // Given up on: the answer that comes after is swallowed.
    keyboard.asked(terminal::AnswerKind::status, std::nullopt);
    keyboard.given_up();
    type("\x1b[0nc");
    std::deque<Key> keys;
    keyboard.wait(keys, std::nullopt);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.front(), Key::character('c'));

    // At the end, an answer still due is waited for and taken, not left
    // for the shell.
    keyboard.asked(terminal::AnswerKind::status, std::nullopt);
    expect_drained(keyboard, "\x1b[0n");
    keyboard.set_output(nullptr);
  }
  close(out[0]);
  close(out[1]);
}

// The palette's question: its answer runs on_palette in a wait, once; an
// answer to a later question that comes first settles that none is
// coming, so the end does not wait for it, and one that still comes is no
// keys.
TEST_F(TerminalKeyboardTest, ThePalettesAnswerOrALaterOneSettlesIt) {
  const std::string colour = "\x1b]4;9;rgb:ffff/5555/5555\x1b\\";
  const struct {
    const char* what;
    std::string bytes;
    bool sixteen;  // the terminal said it has the colour
  } cases[] = {
      {"answered, keys around it", "a" + colour + "\x1b[0nb", true},
      {"passed by: the status asked after it answered first", "a\x1b[0n" + colour + "b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    platform::TerminalKeyboard keyboard(fds_[0], terminal::Charset::utf8, clocks_);
    platform::TerminalWriter writer(out[1], clocks_);
    keyboard.set_output(&writer);
    int ran = 0;
    keyboard.on_palette = [&] { ++ran; };
    keyboard.expect_palette();
    keyboard.asked(terminal::AnswerKind::status, std::nullopt);
    type(c.bytes);
    EXPECT_EQ(keys_read(keyboard), "ab");
    EXPECT_EQ(ran, c.sixteen ? 1 : 0);
    EXPECT_FALSE(keyboard.palette_due());
    const auto start = std::chrono::steady_clock::now();
    keyboard.drain_late_reply();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    keyboard.set_output(nullptr);
    close(out[0]);
    close(out[1]);
  }
}

}  // namespace
