#include "posix/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "posix/signals.h"

namespace platform {
namespace {

int timeout_ms(console::Nanos now, std::optional<console::Nanos> until) {
  if (!until) return -1;
  if (*until <= now) return 0;
  // Round up, so the wait never ends before its time.
  auto ms = (*until - now + console::Nanos{999'999}) / console::Nanos{1'000'000};
  return ms > 60'000 ? 60'000 : static_cast<int>(ms);
}

// A run's wait wakes up this often even if no signal says the child ended.
constexpr console::Nanos busy_wait_limit = std::chrono::milliseconds(200);
// A cursor reply that has not come this long after the program gave up on
// it never will; the sequence is then a key again (it looks like Ctrl-F3).
constexpr console::Nanos late_reply_limit = std::chrono::seconds(5);
// How long the end of the program waits for such a reply.
constexpr int late_reply_drain_ms = 500;

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd, terminal::Charset charset, console::Clocks& clocks)
    : fd_(fd), decoder_(charset), clocks_(clocks) {}

void TerminalKeyboard::take_typed(std::deque<console::Key>& typed) {
  typed.insert(typed.end(), held_.begin(), held_.end());
  held_.clear();
}

void TerminalKeyboard::wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) {
  const std::size_t before = queue.size();
  take_typed(queue);
  repainted_ = false;
  while (queue.size() == before) {
    pump(queue, until);
    if (repainted_ || (until && clocks_.monotonic() >= *until)) return;
  }
}

void TerminalKeyboard::wait_for_event() {
  busy_ = true;
  try {
    pump(held_, clocks_.monotonic() + busy_wait_limit);
  } catch (...) {
    busy_ = false;
    throw;
  }
  busy_ = false;
}

std::optional<console::Position> TerminalKeyboard::read_cursor_report(std::deque<console::Key>& typed,
                                                                      console::Nanos limit) {
  take_typed(typed);
  decoder_.expect_cursor_report();
  late_reply_until_.reset();
  const console::Nanos until = clocks_.monotonic() + limit;
  std::optional<console::Position> position;
  for (;;) {
    position = decoder_.take_cursor_report();
    if (position || clocks_.monotonic() >= until) break;
    pump(typed, until, /*answering=*/true);
  }
  if (!position) {
    decoder_.stop_expecting();
    late_reply_until_ = clocks_.monotonic() + late_reply_limit;
  }
  console::check_requests();
  return position;
}

void TerminalKeyboard::drain_late_reply() noexcept {
  if (!decoder_.awaiting_report()) return;
  std::deque<console::Key> dropped;
  for (int waited = 0; decoder_.awaiting_report() && waited < late_reply_drain_ms; waited += 10) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
    char buffer[256];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) return;
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(got)), dropped);
  }
}

void TerminalKeyboard::expect_cursor_style(console::Nanos limit) {
  decoder_.expect_cursor_style();
  style_until_ = clocks_.monotonic() + limit;
}

std::optional<int> TerminalKeyboard::read_cursor_style() {
  while (decoder_.expecting_cursor_style() && clocks_.monotonic() < style_until_)
    pump(held_, style_until_, /*answering=*/true);
  decoder_.stop_expecting_cursor_style();
  return decoder_.cursor_style();
}

void TerminalKeyboard::pump(std::deque<console::Key>& queue, std::optional<console::Nanos> until,
                            bool answering) {
  // While a reply is due the terminal is not handed back, neither to end
  // nor to stop: the reply would reach the shell.
  if (!answering) console::check_requests();
  // A SIGINT from outside is Ctrl-Break; during the interpreter's run it
  // is the run's own, to interrupt the interpreter with.
  if (!busy_ && signals::take_interrupt()) queue.push_back(console::Key::ctrl_break());
  if (signals::take_resize() && on_resize) on_resize();
  if (signals::take_continue() && on_continue) on_continue();
  if (display_changed_) {
    display_changed_ = false;
    repainted_ = true;
    return;
  }

  console::Nanos now = clocks_.monotonic();
  if (late_reply_until_ && now >= *late_reply_until_) {
    decoder_.forget_report();
    late_reply_until_.reset();
  }
  if (escape_deadline_ && now >= *escape_deadline_) {
    decoder_.timeout(queue);
    escape_deadline_.reset();
    return;
  }
  std::optional<console::Nanos> limit = until;
  if (escape_deadline_ && (!limit || *escape_deadline_ < *limit)) limit = escape_deadline_;

  pollfd fds[3] = {{fd_, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLOUT, 0}};
  if (output_ && output_->pending()) {
    output_->write_some();
    if (output_->wants_room()) {
      fds[2].fd = output_->fd();
    } else if (const std::optional<console::Nanos> turn = output_->next_turn(); turn && (!limit || *turn < *limit)) {
      limit = turn;
    }
  }
  fds[1].fd = signals::wake_fd();
  const int n = poll(fds, 3, timeout_ms(now, limit));
  if (n < 0) {
    if (errno == EINTR) return;
    throw Terminated{};
  }
  if (n > 0 && (fds[1].revents & POLLIN)) signals::drain();
  if (fds[2].revents != 0) output_->write_some();  // room, or the terminal gone: the write tells
  if (fds[0].revents & POLLIN) {
    read_ready(queue);
  } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    throw Terminated{};
  }
}

void TerminalKeyboard::read_ready(std::deque<console::Key>& queue) {
  char buffer[512];
  const ssize_t got = read(fd_, buffer, sizeof buffer);
  if (got > 0) {
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(got)), queue);
    if (decoder_.holding()) {
      // Each part of a sequence that arrives gives the rest the full delay.
      escape_deadline_ = clocks_.monotonic() + terminal::escape_delay;
    } else {
      escape_deadline_.reset();
    }
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    throw Terminated{};  // the terminal has gone
  }
}

}  // namespace platform
