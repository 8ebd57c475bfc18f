#include "platform/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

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

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd, Charset charset, console::Clocks& clocks)
    : fd_(fd), decoder_(charset), clocks_(clocks) {}

void TerminalKeyboard::take_held(std::deque<console::Key>& queue) {
  queue.insert(queue.end(), held_.begin(), held_.end());
  held_.clear();
}

void TerminalKeyboard::wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) {
  const std::size_t before = queue.size();
  take_held(queue);
  while (queue.size() == before) {
    pump(queue, until);
    if (until && clocks_.monotonic() >= *until) return;
  }
}

void TerminalKeyboard::wait_for_event() { pump(held_, clocks_.monotonic() + busy_wait_limit); }

std::optional<console::Position> TerminalKeyboard::read_cursor_report(std::deque<console::Key>& typed,
                                                                      console::Nanos limit) {
  take_held(typed);
  decoder_.expect_cursor_report();
  const console::Nanos until = clocks_.monotonic() + limit;
  std::optional<console::Position> position;
  for (;;) {
    position = decoder_.take_cursor_report();
    if (position || clocks_.monotonic() >= until) break;
    pump(typed, until, /*answering=*/true);
  }
  if (!position) decoder_.stop_expecting();
  console::check_termination();
  return position;
}

void TerminalKeyboard::pump(std::deque<console::Key>& queue, std::optional<console::Nanos> until,
                            bool answering) {
  // While a reply is due the terminal is not handed back, neither to end
  // nor to stop: the reply would reach the shell.
  if (!answering) console::check_termination();
  if (signals::take_interrupt()) queue.push_back(console::Key::ctrl_break());
  if (signals::take_resize() && on_resize) on_resize();
  if (!answering && signals::take_stop() && on_stop) on_stop();
  if (signals::take_continue() && on_continue) on_continue();

  console::Nanos now = clocks_.monotonic();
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
    char buffer[512];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(got)), queue);
      if (decoder_.holding()) {
        // Each part of a sequence that arrives gives the rest the full delay.
        escape_deadline_ = clocks_.monotonic() + escape_delay;
      } else {
        escape_deadline_.reset();
      }
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      throw Terminated{};  // the terminal has gone
    }
  } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    throw Terminated{};
  }
}

}  // namespace platform
