#include "posix/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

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
// An answer that has not come this long after the program gave up on it
// never will; a cursor position is then a key again (it looks like Ctrl-F3).
constexpr console::Nanos late_reply_limit = std::chrono::seconds(5);
// How long the end of the program waits for such an answer, and at most
// for the answer to the writer's question in flight.
constexpr int late_reply_drain_ms = 500;
constexpr std::int64_t late_answer_drain_ms = 5000;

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
    if (sixteen_colours_ && on_palette) {
      sixteen_colours_ = false;
      on_palette();
    }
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
  report_question_ = decoder_.expect(terminal::AnswerKind::cursor_position);
  report_.reset();
  // The answer comes once the terminal has shown what is still on its way.
  const console::Nanos until =
      clocks_.monotonic() + limit + (output_ ? output_->time_to_show() : console::Nanos{});
  while (!report_ && clocks_.monotonic() < until) pump(typed, until, /*answering=*/true);
  if (!report_) give_up(report_question_);
  report_question_ = 0;
  console::check_requests();
  return std::exchange(report_, std::nullopt);
}

void TerminalKeyboard::drain_late_reply() noexcept {
  if (!decoder_.awaiting()) return;
  // The writer's answer may take as long as the terminal takes to show
  // what went before its question.
  int limit_ms = late_reply_drain_ms;
  if (const std::optional<console::Nanos> due =
          output_ && writer_question_ ? output_->answer_due_by() : std::nullopt) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*due - clocks_.monotonic()).count();
    limit_ms =
        static_cast<int>(std::clamp<std::int64_t>(left, late_reply_drain_ms, late_answer_drain_ms));
  }
  std::deque<console::Key> dropped;
  for (int waited = 0; decoder_.awaiting() && waited < limit_ms; waited += 10) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
    char buffer[256];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) return;
    try {
      take(std::string_view(buffer, static_cast<std::size_t>(got)), dropped);
    } catch (...) {
      return;  // the terminal has gone
    }
  }
}

void TerminalKeyboard::expect_cursor_style(console::Nanos limit) {
  style_question_ = decoder_.expect(terminal::AnswerKind::cursor_style);
  style_.reset();
  style_until_ = clocks_.monotonic() + limit;
}

std::optional<int> TerminalKeyboard::read_cursor_style() {
  while (style_question_ && clocks_.monotonic() < style_until_)
    pump(held_, style_until_, /*answering=*/true);
  if (style_question_) give_up(style_question_);
  style_question_ = 0;
  return style_;
}

void TerminalKeyboard::expect_palette() {
  palette_question_ = decoder_.expect(terminal::AnswerKind::palette_colour);
}

void TerminalKeyboard::asked(terminal::AnswerKind kind, std::optional<console::Position> at) {
  writer_question_ = decoder_.expect(kind, at);
}

void TerminalKeyboard::given_up() {
  if (writer_question_) give_up(writer_question_);
  // Asked before it, the palette's question has gone unanswered as long.
  if (palette_question_ && palette_question_ < writer_question_) {
    give_up(palette_question_);
    palette_question_ = 0;
  }
  writer_question_ = 0;
}

void TerminalKeyboard::give_up(std::uint32_t question) {
  decoder_.give_up(question);
  given_up_.push_back({question, clocks_.monotonic() + late_reply_limit});
}

void TerminalKeyboard::take(std::string_view bytes, std::deque<console::Key>& queue) {
  answers_.clear();
  decoder_.feed(bytes, queue, answers_);
  bool for_writer = false;
  for (const terminal::Answer& a : answers_) {
    if (a.question == writer_question_) {
      writer_question_ = 0;
      if (output_) output_->answered();
      for_writer = true;
    } else if (a.question == report_question_) {
      report_ = console::Position{a.values[0], a.values[1]};
    } else if (a.question == style_question_) {
      style_question_ = 0;
      if (a.values[0] >= 0) style_ = a.values[0];
    } else if (a.question == palette_question_) {
      palette_question_ = 0;
      sixteen_colours_ = true;
    }
    // The terminal passed the palette's question by.
    if (palette_question_ && a.question > palette_question_) {
      decoder_.forget(palette_question_);
      palette_question_ = 0;
    }
  }
  // An answer may let the writer send more.
  if (for_writer && output_) output_->write_some();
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
  std::erase_if(given_up_, [&](const GivenUp& g) {
    if (now < g.forget_at) return false;
    decoder_.forget(g.question);
    return true;
  });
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
    take(std::string_view(buffer, static_cast<std::size_t>(got)), queue);
    if (!decoder_.holding()) {
      escape_deadline_.reset();
    } else if (decoder_.patience() == terminal::escape_delay || decoder_.sequences() != sequence_ ||
               !escape_deadline_) {
      // What may be a key typed alone gets the full delay with each part
      // that arrives; a sequence begun gets the limit from its beginning.
      escape_deadline_ = clocks_.monotonic() + decoder_.patience();
      sequence_ = decoder_.sequences();
    }
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    throw Terminated{};  // the terminal has gone
  }
}

}  // namespace platform
