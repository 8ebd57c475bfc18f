#include "posix/stream_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/failure.h"
#include "posix/io.h"
#include "posix/signals.h"

namespace platform {
namespace {
// Output is held back only up to this much, and never across a wait.
constexpr std::size_t stream_buffer_size = 64 * 1024;
// Bytes taken from the input at a time; the rest waits in the pipe.
constexpr std::size_t read_chunk = 256;
}  // namespace

void StreamKeyboard::wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) {
  for (;;) {
    console::check_requests();
    if (signals::take_interrupt()) {
      queue.push_back(console::Key::ctrl_break());
      return;
    }
    // The end of input ends the program only where a key is needed (a wait
    // without a limit) and none is left of those already read; a pause
    // just runs out.
    if (ended_ && !until) {
      if (queue.empty()) throw console::InputEnded{};
      return;
    }
    int timeout = -1;
    if (until) {
      const console::Nanos now = clocks_.monotonic();
      timeout = *until <= now ? 0 : static_cast<int>((*until - now).count() / 1'000'000 + 1);
    }
    pollfd fds[2] = {{signals::wake_fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
    const int watched = ended_ ? 1 : 2;
    const int n = fds[0].fd >= 0 ? poll(fds, watched, timeout) : poll(fds + 1, watched - 1, timeout);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0 && fds[0].fd >= 0 && (fds[0].revents & POLLIN)) {
      signals::drain();
      continue;
    }
    if (n <= 0) return;  // the limit came first
    unsigned char buffer[read_chunk];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended_ = true;
      continue;
    }
    for (ssize_t i = 0; i < got; ++i) queue.push_back(console::Key::character(buffer[i]));
    return;
  }
}

StreamDisplay::StreamDisplay(int fd) : fd_(fd), buffer_(new char[stream_buffer_size]) { set_stream(true); }

StreamDisplay::~StreamDisplay() {
  if (!closed_ && held_ > 0) write_all(fd_, std::string_view(buffer_.get(), held_));
}

void StreamDisplay::present(const console::Screen&, console::Damage& damage) {
  damage.clear();
  flush();
}

void StreamDisplay::write_stream(std::string_view bytes) {
  if (bytes.size() > stream_buffer_size - held_) {
    flush();
    if (bytes.size() >= stream_buffer_size) {
      if (!write_all(fd_, bytes)) {
        closed_ = true;
        throw OutputClosed{};
      }
      return;
    }
  }
  std::memcpy(buffer_.get() + held_, bytes.data(), bytes.size());
  held_ += bytes.size();
}

void StreamDisplay::flush() {
  if (closed_ || held_ == 0) return;
  const bool ok = write_all(fd_, std::string_view(buffer_.get(), held_));
  held_ = 0;
  if (!ok) {
    closed_ = true;
    throw OutputClosed{};
  }
}

}  // namespace platform
