// The terminal's writer on a pseudo-terminal whose other end the test
// reads, or leaves unread as a link that takes nothing: it never blocks,
// keeps what the terminal does not take and sends it in order, gives up
// only the last frame's bytes not yet taken, paces a slow line by its
// speed, and leaves the descriptor's flags as it found them whenever it
// hands the terminal back. Behind the pseudo-terminal a scripted terminal
// at the end of a slow link, on the test's clock, answers the writer's
// status questions once it has shown them: the answers pace the writer.
#include "posix/terminal_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/termination.h"
#include "support/fake_platform.h"

namespace {

using namespace std::chrono_literals;

class TerminalWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  // The line says it runs at `speed`, as a serial line's settings do.
  void set_speed(speed_t speed) {
    termios t{};
    tcgetattr(slave_, &t);
    cfsetospeed(&t, speed);
    tcsetattr(slave_, TCSANOW, &t);
  }
  // Everything the terminal has been sent and not yet read.
  std::string read_all() {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }
  bool nonblocking() const { return (fcntl(slave_, F_GETFL) & O_NONBLOCK) != 0; }

  int master_ = -1, slave_ = -1;
  support::FakeClocks clocks_;
};

TEST_F(TerminalWriterTest, NeverBlocksAndSendsWhatWasKeptInOrder) {
  platform::TerminalWriter writer(slave_, clocks_);
  writer.take();
  // Far more than the kernel holds for a reader that takes nothing.
  std::string bytes;
  for (int i = 0; bytes.size() < 200'000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  writer.send(bytes);
  writer.write_some();
  writer.write_some();
  EXPECT_TRUE(writer.pending());
  EXPECT_TRUE(writer.wants_room());
  // The reader comes back: as it takes bytes, the rest follows.
  std::string got;
  while (got.size() < bytes.size()) {
    got += read_all();
    pollfd p{slave_, POLLOUT, 0};
    if (poll(&p, 1, 10) > 0) writer.write_some();
  }
  EXPECT_EQ(got, bytes);
  EXPECT_FALSE(writer.pending());
}

TEST_F(TerminalWriterTest, OnlyTheLastFrameNotYetTakenIsGivenUp) {
  set_speed(B2400);  // 240 bytes a second: a quarter second ahead is 60
  platform::TerminalWriter writer(slave_, clocks_);
  writer.take();
  writer.send("modes;");
  writer.send_frame(std::string(100, 'a'));
  writer.write_some();
  ASSERT_EQ(writer.frame_taken(), 54u);  // 60 bytes went: "modes;" and 54 of the frame
  writer.keep_of_frame(70);
  writer.send_frame(std::string(20, 'b'));
  // The terminal took the first frame's bytes kept and the second's whole.
  clocks_.advance(10s);
  EXPECT_TRUE(writer.drain());
  EXPECT_EQ(read_all(), "modes;" + std::string(70, 'a') + std::string(20, 'b'));
  // Bytes sent after a frame must all go: nothing of it can be given up.
  writer.send_frame("cccc");
  writer.send("\a");
  EXPECT_EQ(writer.frame_taken(), std::nullopt);
}

TEST_F(TerminalWriterTest, SlowLineGetsAQuarterSecondAhead) {
  set_speed(B9600);  // 960 bytes a second: 240 ahead
  platform::TerminalWriter writer(slave_, clocks_);
  writer.take();
  writer.send(std::string(2000, 'x'));
  writer.write_some();
  EXPECT_EQ(read_all().size(), 240u);
  const std::optional<console::Nanos> turn = writer.next_turn();
  ASSERT_TRUE(turn);
  // The next turn is when half of that has gone out: 120 bytes, 125 ms.
  EXPECT_EQ(*turn - clocks_.monotonic(), 125ms);
  writer.write_some();
  EXPECT_EQ(read_all().size(), 0u);
  clocks_.advance(125ms);
  writer.write_some();
  EXPECT_EQ(read_all().size(), 120u);
}

TEST_F(TerminalWriterTest, FastLineIsNotPaced) {
  platform::TerminalWriter writer(slave_, clocks_);  // a pseudo-terminal's 38,400
  writer.take();
  writer.send(std::string(3000, 'x'));
  writer.write_some();
  EXPECT_FALSE(writer.pending());
  EXPECT_EQ(writer.next_turn(), std::nullopt);
  EXPECT_EQ(read_all().size(), 3000u);
}

TEST_F(TerminalWriterTest, FlagsAreTheFoundOnesWheneverTheTerminalIsHandedBack) {
  {
    platform::TerminalWriter writer(slave_, clocks_);
    EXPECT_FALSE(nonblocking());
    writer.take();
    EXPECT_TRUE(nonblocking());
    writer.hand_back();
    EXPECT_FALSE(nonblocking());
    writer.take();
  }
  EXPECT_FALSE(nonblocking());  // at the end
  // A descriptor that was non-blocking already stays so.
  fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
  {
    platform::TerminalWriter writer(slave_, clocks_);
    writer.take();
    writer.hand_back();
    EXPECT_TRUE(nonblocking());
  }
}

TEST_F(TerminalWriterTest, DrainGivesUpOnceAskedToEndWhenNothingIsTaken) {
  platform::TerminalWriter writer(slave_, clocks_);
  writer.take();
  writer.send(std::string(200'000, 'x'));
  console::request_termination();
  EXPECT_FALSE(writer.drain());
  console::withdraw_termination();
  EXPECT_TRUE(nonblocking());
}

TEST_F(TerminalWriterTest, TerminalGoneEndsTheProgram) {
  platform::TerminalWriter writer(slave_, clocks_);
  writer.take();
  close(master_);
  master_ = open("/dev/null", O_RDONLY);
  writer.send("menu");
  EXPECT_THROW(writer.write_some(), console::Terminated);
}

// The far end of a link: it shows what it is sent at `rate` bytes a second,
// on the test's clock, and answers each status question `delay` after it
// has shown it (or never).
class ScriptedTerminal {
 public:
  ScriptedTerminal(double rate, console::Nanos delay, bool answers = true)
      : rate_(rate), delay_(delay), answers_(answers) {}

  // Bytes that reached the link at `now`: they cross after what is ahead.
  void take(const std::string& bytes, console::Nanos now) {
    if (bytes.empty()) return;
    const console::Nanos start = std::max(link_free_, now);
    segments_.push_back({wire_.size(), start, bytes.size()});
    link_free_ = start + crossing(bytes.size());
    const std::size_t from = wire_.size() < 3 ? 0 : wire_.size() - 3;
    wire_ += bytes;
    for (std::size_t at = wire_.find(question, from); at != std::string::npos;
         at = wire_.find(question, at + 1)) {
      questions.push_back(at);
      if (answers_) answer_at_.push_back(shown_at(at + question.size()) + delay_);
    }
  }
  // The bytes shown by `now`.
  std::size_t shown(console::Nanos now) const {
    std::size_t n = 0;
    for (const Segment& s : segments_)
      if (now > s.start)
        n += std::min(s.size, static_cast<std::size_t>(
                                  static_cast<double>((now - s.start).count()) * rate_ / 1e9));
    return n;
  }
  // The answer that comes next, if any.
  std::optional<console::Nanos> next_answer() const {
    if (answer_at_.empty()) return std::nullopt;
    return answer_at_.front();
  }
  void answer_taken() { answer_at_.erase(answer_at_.begin()); }
  const std::string& wire() const { return wire_; }

  static inline const std::string question = "\x1b[5n";
  std::vector<std::size_t> questions;  // where each began in the bytes

 private:
  struct Segment {
    std::size_t begin;
    console::Nanos start;
    std::size_t size;
  };
  console::Nanos crossing(std::size_t bytes) const {
    return console::Nanos{static_cast<std::int64_t>(static_cast<double>(bytes) * 1e9 / rate_)};
  }
  console::Nanos shown_at(std::size_t end) const {
    for (const Segment& s : segments_)
      if (end <= s.begin + s.size) return s.start + crossing(end - s.begin);
    return link_free_;
  }

  double rate_;
  console::Nanos delay_;
  bool answers_;
  std::string wire_;
  std::vector<Segment> segments_;
  console::Nanos link_free_{};
  std::vector<console::Nanos> answer_at_;
};

// What the key reader is told of the writer's questions.
struct AnswersSeen : platform::TerminalWriter::Answers {
  void asked(terminal::AnswerKind, std::optional<console::Position> at) override {
    ++questions;
    places.push_back(at);
  }
  void given_up() override { ++given_up_on; }
  int questions = 0, given_up_on = 0;
  std::vector<std::optional<console::Position>> places;
};

class PacedByAnswersTest : public TerminalWriterTest {
 protected:
  // Runs the writer and the link on the test's clock for `length`, the
  // writer's turns taken as the key wait would take them: when the
  // terminal makes room, when the line has room, when an answer comes.
  void run_for(platform::TerminalWriter& writer, ScriptedTerminal& terminal,
               console::Nanos length) {
    const console::Nanos end = clocks_.monotonic() + length;
    while (clocks_.monotonic() < end) {
      writer.write_some();
      terminal.take(read_all(), clocks_.monotonic());
      most_in_flight =
          std::max(most_in_flight, terminal.wire().size() - terminal.shown(clocks_.monotonic()));
      console::Nanos next = std::min(end, clocks_.monotonic() + 10ms);
      if (const auto a = terminal.next_answer()) next = std::min(next, *a);
      if (const auto t = writer.next_turn()) next = std::min(next, *t);
      clocks_.advance_to(next);
      if (const auto a = terminal.next_answer(); a && *a <= clocks_.monotonic()) {
        terminal.answer_taken();
        writer.answered();
      }
    }
  }
  // A writer that asks, its first piece sent and the link run for `length`.
  std::unique_ptr<platform::TerminalWriter> started(ScriptedTerminal& terminal,
                                                    console::Nanos length) {
    auto writer = std::make_unique<platform::TerminalWriter>(slave_, clocks_);
    writer->take();
    writer->ask_with(ScriptedTerminal::question, terminal::AnswerKind::status, seen_);
    writer->send("start");
    run_for(*writer, terminal, length);
    return writer;
  }
  AnswersSeen seen_;
  std::size_t most_in_flight = 0;
};

TEST_F(PacedByAnswersTest, InFlightStaysNearAQuarterSecondOfTheLinkBeyondItsRoundTrip) {
  // 2,400 bit/s behind a pseudo-terminal that says 38,400, 50 ms back.
  ScriptedTerminal terminal(240, 50ms);
  platform::TerminalWriter writer(slave_, clocks_);
  writer.take();
  writer.ask_with(ScriptedTerminal::question, terminal::AnswerKind::status, seen_);
  writer.send("\x1b[?25l");
  writer.write_some();
  // The first question follows the first piece of output.
  const std::string first = read_all();
  EXPECT_EQ(first, "\x1b[?25l" + ScriptedTerminal::question);
  EXPECT_EQ(seen_.questions, 1);
  terminal.take(first, clocks_.monotonic());
  run_for(writer, terminal, 1s);
  ASSERT_TRUE(writer.clock().limiting());

  // A long stream of pieces: what crosses keeps up with the link, and what
  // is ahead of it stays within the limit the answers set.
  most_in_flight = 0;
  const std::size_t shown_before = terminal.shown(clocks_.monotonic());
  for (int i = 0; i < 600; ++i) writer.send("\x1b[" + std::to_string(i % 24 + 1) + ";1Hpiece");
  run_for(writer, terminal, 20s);
  const std::size_t limit = writer.clock().limit();
  // 240 bytes a second for a quarter second, and the round trip.
  EXPECT_GE(limit, 60u);
  EXPECT_LE(limit, 240u);
  EXPECT_LE(most_in_flight, limit + 16);  // a piece may finish beyond it
  const std::size_t shown = terminal.shown(clocks_.monotonic()) - shown_before;
  EXPECT_GE(static_cast<double>(shown), 0.85 * 240 * 20);  // the link is kept busy
  EXPECT_EQ(seen_.given_up_on, 0);
  // One question in flight at a time, each after a piece, never inside one.
  for (std::size_t at : terminal.questions) {
    const std::string before = terminal.wire().substr(0, at);
    EXPECT_TRUE(before.ends_with("piece") || before.ends_with("\x1b[?25l")) << at;
  }
}

TEST_F(PacedByAnswersTest, AFrameNotYetSentIsGivenUpForTheNewerOne) {
  // Behind the answers, the writer holds what the link cannot take yet: a
  // newer frame replaces what is left of the old one there, not in the
  // kernel's buffer.
  ScriptedTerminal terminal(240, 50ms);
  const auto kept_writer = started(terminal, 1s);
  platform::TerminalWriter& writer = *kept_writer;
  std::string frame;
  std::vector<terminal::Renderer::Cut> cuts;
  for (int row = 1; row <= 24; ++row) {
    frame += "\x1b[" + std::to_string(row) + ";1H" + std::string(70, 'a');
    cuts.push_back({frame.size(), row, 71});
  }
  writer.send_frame(frame, cuts);
  run_for(writer, terminal, 500ms);
  const std::optional<std::size_t> taken = writer.frame_taken();
  ASSERT_TRUE(taken);
  EXPECT_LT(*taken, 300u);
  // Questions go only where a piece ends.
  for (std::size_t at : terminal.questions) {
    const std::string before = terminal.wire().substr(0, at);
    EXPECT_TRUE(before.ends_with(std::string(70, 'a')) || before.ends_with("start")) << at;
  }
  const auto kept =
      std::find_if(cuts.begin(), cuts.end(), [&](const auto& c) { return c.end >= *taken; });
  writer.keep_of_frame(kept->end);
  writer.send_frame("newer");
  run_for(writer, terminal, 20s);
  // The terminal got what was kept of the old frame, then the new one.
  std::string shown = terminal.wire();
  for (std::size_t at; (at = shown.find(ScriptedTerminal::question)) != std::string::npos;)
    shown.erase(at, ScriptedTerminal::question.size());
  EXPECT_EQ(shown, "start" + frame.substr(0, kept->end) + "newer");
}

TEST_F(PacedByAnswersTest, ATerminalThatNeverAnswersIsAskedOnceAndNothingWaits) {
  ScriptedTerminal terminal(240, 50ms, /*answers=*/false);
  platform::TerminalWriter writer(slave_, clocks_);
  writer.take();
  writer.ask_with(ScriptedTerminal::question, terminal::AnswerKind::status, seen_);
  writer.send("start");
  writer.write_some();
  // Until an answer comes nothing is held back, as without questions.
  writer.send(std::string(3000, 'x'));
  writer.write_some();
  EXPECT_FALSE(writer.pending());
  EXPECT_EQ(writer.next_turn(), std::nullopt);
  run_for(writer, terminal, 1400ms);
  EXPECT_EQ(seen_.given_up_on, 0);
  run_for(writer, terminal, 200ms);
  // A second and a half on, the question is given up on, and no other goes.
  EXPECT_EQ(seen_.given_up_on, 1);
  EXPECT_TRUE(writer.clock().silent());
  for (int i = 0; i < 50; ++i) writer.send(std::string(100, 'y'));
  run_for(writer, terminal, 5s);
  EXPECT_EQ(seen_.questions, 1);
  EXPECT_EQ(terminal.questions.size(), 1u);
}

TEST_F(PacedByAnswersTest, ALocalTerminalIsNeverHeldBack) {
  // Answers within a millisecond: after the first, the limit is far above
  // anything the program sends at once.
  ScriptedTerminal terminal(50e6, 500us);
  const auto kept_writer = started(terminal, 5ms);
  platform::TerminalWriter& writer = *kept_writer;
  for (int page = 0; page < 20; ++page) {
    writer.send(std::string(2000, 'p'));
    writer.write_some();
    terminal.take(read_all(), clocks_.monotonic());
    EXPECT_FALSE(writer.pending()) << page;
    run_for(writer, terminal, 2ms);
  }
  EXPECT_GE(writer.clock().limit(), 64u * 1024);
}

TEST_F(PacedByAnswersTest, AnswersCorrectALineSlowerThanItsSpeed) {
  // The line says 9,600 bit/s, but a modem with flow control carries 2,400:
  // the speed alone would keep 240 bytes ahead every quarter second and
  // fill the modem's buffer; the answers hold it to what crosses.
  set_speed(B9600);
  ScriptedTerminal terminal(240, 20ms);
  const auto kept_writer = started(terminal, 1s);
  platform::TerminalWriter& writer = *kept_writer;
  for (int i = 0; i < 400; ++i) writer.send("piece" + std::to_string(i % 10));
  most_in_flight = 0;
  run_for(writer, terminal, 10s);
  EXPECT_LE(most_in_flight, 240u);
  EXPECT_GE(terminal.shown(clocks_.monotonic()), 240u * 9);
}

}  // namespace
