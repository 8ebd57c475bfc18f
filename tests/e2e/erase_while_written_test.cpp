// The erase while the board writes, as it happens beside a running board:
// the built program in tmux, and a writer thread that appends a numbered
// line to the callers log every 20 ms from the moment the questions are up
// until after the "y". However the "y" falls between its lines, no line the
// writer wrote may be lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/board.h"
#include "support/posix/tmux.h"

namespace {

using namespace std::chrono_literals;
using support::shell_quote;

// Lines "writer N" in `text`.
int writer_lines(const std::string& text) {
  int count = 0;
  for (std::size_t at = text.find("writer "); at != std::string::npos; at = text.find("writer ", at + 1)) ++count;
  return count;
}

struct WriterKind {
  const char* name;
  bool holds_open;  // one O_APPEND descriptor for the whole run, as some board software keeps
};

void PrintTo(const WriterKind& kind, std::ostream* os) { *os << kind.name; }

class EraseWhileWritten : public testing::TestWithParam<WriterKind> {};

TEST_P(EraseWhileWritten, NoLineOfTheWriterIsLost) {
  const WriterKind& kind = GetParam();
  support::ScratchDir dir;
  dir.copy_demo();
  dir.write("callers.log", "07-01-1996 13:04  Linda Brown      Flint, MI    28800 bps   6 min\r\n");
  support::TmuxSession tmux("ZURORA_PRINTER=/dev/null " + shell_quote(ZURORA_PATH) + "; sleep 20", dir.path());
  ASSERT_TRUE(tmux.wait_for("MAILERS LOG"));
  tmux.send_keys("d");
  ASSERT_TRUE(tmux.wait_for("Do you wish to Erase callers.log"));
  tmux.send_keys("y e s Enter");
  ASSERT_TRUE(tmux.wait_for("Are you sure you wanna erase it?"));

  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  const std::string path = dir.path() + "/callers.log";
  std::thread writer([&] {
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    int held = kind.holds_open ? ::open(path.c_str(), flags, 0644) : -1;
    while (!stop) {
      const std::string line = "writer " + std::to_string(written + 1) + "\r\n";
      const int descriptor = kind.holds_open ? held : ::open(path.c_str(), flags, 0644);
      if (descriptor >= 0 && ::write(descriptor, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
        ++written;
      if (!kind.holds_open && descriptor >= 0) ::close(descriptor);
      std::this_thread::sleep_for(20ms);
    }
    if (held >= 0) ::close(held);
  });
  std::this_thread::sleep_for(300ms);
  tmux.send_keys("y Enter");
  const bool notice = tmux.wait_for("= File not found =", 3s);
  const bool menu = tmux.wait_for("MAILERS LOG");
  std::this_thread::sleep_for(300ms);
  stop = true;
  writer.join();
  ASSERT_TRUE(menu);
  EXPECT_TRUE(notice);
  EXPECT_GT(written.load(), 10);
  EXPECT_EQ(writer_lines(dir.read("callers.log")), written.load());
  EXPECT_NE(dir.read("callers.log").find("Linda Brown"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Board, EraseWhileWritten,
                         testing::Values(WriterKind{"AppendingWriter", false}, WriterKind{"HoldingWriter", true}),
                         [](const testing::TestParamInfo<WriterKind>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
