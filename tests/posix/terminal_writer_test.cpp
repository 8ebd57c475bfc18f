// The terminal's writer on a pseudo-terminal whose other end the test
// reads, or leaves unread as a link that takes nothing: it never blocks,
// keeps what the terminal does not take and sends it in order, gives up
// only the last frame's bytes not yet taken, paces a slow line by its
// speed, and leaves the descriptor's flags as it found them whenever it
// hands the terminal back.
#include "posix/terminal_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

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

}  // namespace
