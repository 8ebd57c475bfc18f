#include "posix/terminal_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/termination.h"

namespace platform {
namespace {

// The line's speed in bits a second when it is one someone chose below
// 38,400 (the speed a pseudo-terminal reports whatever its reader does).
std::size_t slow_line_speed(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return 0;
  static constexpr struct {
    speed_t code;
    std::size_t bits;
  } speeds[] = {{B50, 50},     {B75, 75},     {B110, 110},   {B134, 134},   {B150, 150},
                {B200, 200},   {B300, 300},   {B600, 600},   {B1200, 1200}, {B1800, 1800},
                {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200}};
  const speed_t code = cfgetospeed(&t);
  for (const auto& s : speeds)
    if (s.code == code) return s.bits;
  return 0;
}

// A quarter second of the line, and never less than a short sequence.
constexpr std::size_t ahead_for(std::size_t rate) { return std::max<std::size_t>(rate / 4, 16); }

// A wait for room wakes this often to look at the request to end.
constexpr int room_poll_ms = 100;

}  // namespace

TerminalWriter::TerminalWriter(int fd, console::Clocks& clocks) : fd_(fd), clocks_(clocks) {}

TerminalWriter::~TerminalWriter() { hand_back(); }

void TerminalWriter::take() {
  if (taken_) return;
  flags_ = fcntl(fd_, F_GETFL);
  if (flags_ >= 0) fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
  taken_ = true;
  refused_ = false;
  // Ten bits a byte on the line: a start bit, eight, a stop bit.
  rate_ = slow_line_speed(fd_) / 10;
  most_ahead_ = ahead_for(rate_);
}

void TerminalWriter::hand_back() {
  if (!taken_) return;
  if (flags_ >= 0) fcntl(fd_, F_SETFL, flags_);
  taken_ = false;
}

void TerminalWriter::ask_with(std::string question, terminal::AnswerKind kind, Answers& answers) {
  if (question.empty()) return;
  question_ = std::move(question);
  question_kind_ = kind;
  answers_ = &answers;
  cuts_.clear();
  if (head_ == buffer_.size())
    at_cut_ = Cut{written_, 0, 0};
  else
    add_cut({held_end(), 0, 0});
}

void TerminalWriter::answered() { clock_.answered(clocks_.monotonic(), pending()); }

void TerminalWriter::add_cut(Cut cut) {
  if (!answers_) return;
  if (!cuts_.empty() && cuts_.back().at >= cut.at) {
    // The same place: what the later one says of the cursor holds there.
    if (cuts_.back().at == cut.at) cuts_.back() = cut;
    return;
  }
  cuts_.push_back(cut);
}

void TerminalWriter::send(std::string_view bytes) {
  if (head_ == buffer_.size()) {
    buffer_.clear();
    head_ = 0;
  } else if (head_ > 65536 && head_ > buffer_.size() / 2) {
    buffer_.erase(0, head_);
    head_ = 0;
  }
  buffer_ += bytes;
  // Whatever frame came before is now followed by bytes that must go.
  frame_begin_ = frame_end_ = held_end();
  if (!bytes.empty()) add_cut({frame_end_, 0, 0});
}

void TerminalWriter::send_frame(std::string_view frame,
                                const std::vector<terminal::Renderer::Cut>& cuts) {
  const std::size_t begin = held_end();
  for (const terminal::Renderer::Cut& cut : cuts)
    if (cut.end > 0 && cut.end < frame.size()) add_cut({begin + cut.end, cut.row, cut.column});
  send(frame);
  frame_begin_ = frame_end_ - frame.size();
  if (!cuts.empty() && cuts.back().end == frame.size() && !frame.empty())
    add_cut({frame_end_, cuts.back().row, cuts.back().column});
}

bool TerminalWriter::cuts_wanted(std::size_t bytes) const {
  if (!answers_) return false;
  const std::size_t ahead = buffer_.size() - head_ + bytes;
  return clock_.to_question() <= ahead || clock_.room() < ahead;
}

std::optional<std::size_t> TerminalWriter::frame_taken() const {
  if (frame_end_ == frame_begin_ || written_ >= frame_end_) return std::nullopt;
  return written_ > frame_begin_ ? written_ - frame_begin_ : 0;
}

void TerminalWriter::keep_of_frame(std::size_t bytes) {
  const std::size_t end = frame_begin_ + bytes;
  if (end >= frame_end_ || end < written_) return;
  buffer_.resize(buffer_.size() - (frame_end_ - end));
  frame_end_ = end;
  // What is kept ends where a piece does, where a question may go.
  while (!cuts_.empty() && cuts_.back().at > end) cuts_.pop_back();
  if (answers_ && end > written_ && (cuts_.empty() || cuts_.back().at < end))
    cuts_.push_back({end, 0, 0});
}

std::size_t TerminalWriter::backlog(console::Nanos now) const {
  const auto gone = static_cast<std::size_t>((now - ahead_at_).count() * static_cast<double>(rate_) / 1e9);
  std::size_t ahead = ahead_ > gone ? ahead_ - gone : 0;
  // A driver that counts what it holds (a serial port) may know better: the
  // line may be slower than its speed, behind a modem with flow control.
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) ahead = std::max(ahead, static_cast<std::size_t>(queued));
  return ahead;
}

void TerminalWriter::consume(std::size_t n, console::Nanos now) {
  if (rate_ > 0) {
    ahead_ = backlog(now) + n;
    ahead_at_ = now;
  }
  head_ += n;
  written_ += n;
  clock_.sent(n, now);
  if (at_cut_ && at_cut_->at != written_) at_cut_.reset();
  while (!cuts_.empty() && cuts_.front().at <= written_) {
    if (cuts_.front().at == written_) at_cut_ = cuts_.front();
    cuts_.pop_front();
  }
}

std::optional<console::Nanos> TerminalWriter::next_turn() const {
  if (!pending() || refused_) return std::nullopt;
  // Held for an answer: if it has not come by then, it never will.
  if (answers_ && clock_.room() == 0 && clock_.question_pending()) return clock_.patience_end();
  if (rate_ == 0 || ahead_ < most_ahead_) return std::nullopt;
  // When half of what is ahead has gone out.
  const auto wait = static_cast<std::int64_t>(static_cast<double>(ahead_ - most_ahead_ / 2) * 1e9 /
                                              static_cast<double>(rate_));
  return ahead_at_ + console::Nanos{wait};
}

bool TerminalWriter::wrote(ssize_t n) {
  if (n > 0) {
    refused_ = false;
    return true;
  }
  if (n < 0 && errno == EAGAIN) {
    refused_ = true;
  } else if (n == 0 || errno != EINTR) {
    throw console::Terminated{};  // the terminal has gone
  }
  return false;
}

void TerminalWriter::question_sent(std::size_t n, console::Nanos now) {
  clock_.sent(n, now);
  asking_.erase(0, n);
  if (!asking_.empty()) return;
  // All of it has gone: the question is in flight.
  clock_.asked(now);
  answers_->asked(question_kind_, asking_at_);
}

void TerminalWriter::write_some() {
  if (!taken_) return;
  const console::Nanos now = rate_ > 0 || answers_ ? clocks_.monotonic() : console::Nanos{};
  if (answers_ && clock_.give_up_if_late(now)) answers_->given_up();
  for (;;) {
    // A question goes where a piece of output ends, never inside one.
    if (asking_.empty() && answers_ && at_cut_ && clock_.question_due()) {
      asking_ = question_;
      asking_at_.reset();
      if (question_kind_ == terminal::AnswerKind::cursor_position && at_cut_->row > 0 &&
          at_cut_->column > 0)
        asking_at_ = console::Position{at_cut_->row, at_cut_->column};
    }
    if (!asking_.empty()) {
      const ssize_t n = write(fd_, asking_.data(), asking_.size());
      if (!wrote(n)) return;
      question_sent(static_cast<std::size_t>(n), now);
      continue;
    }
    if (head_ == buffer_.size()) return;
    std::size_t room = buffer_.size() - head_;
    if (rate_ > 0) {
      const std::size_t ahead = backlog(now);
      ahead_ = ahead;
      ahead_at_ = now;
      if (ahead >= most_ahead_) return;  // next_turn() says when
      room = std::min(room, most_ahead_ - ahead);
    }
    if (answers_) {
      const std::size_t to_question = clock_.to_question();
      if (to_question > 0) {
        const std::size_t free = clock_.room();
        if (free == 0) return;  // the answer to the question in flight lets more go
        room = std::min(room, free);
      }
      // A question goes where the first piece ends once one is due.
      if (to_question != terminal::LinkClock::unlimited) {
        const auto cut = std::find_if(cuts_.begin(), cuts_.end(), [&](const Cut& c) {
          return c.at >= written_ + std::max<std::size_t>(to_question, 1);
        });
        if (cut != cuts_.end()) room = std::min(room, cut->at - written_);
      }
    }
    const ssize_t n = write(fd_, buffer_.data() + head_, room);
    if (!wrote(n)) return;
    consume(static_cast<std::size_t>(n), now);
  }
}

bool TerminalWriter::drain() {
  const bool was_taken = taken_;
  take();
  bool all = true;
  while (pending()) {
    const bool question = !asking_.empty();
    const std::string_view rest =
        question ? std::string_view(asking_) : std::string_view(buffer_).substr(head_);
    const ssize_t n = write(fd_, rest.data(), rest.size());
    if (n > 0) {
      const console::Nanos now = rate_ > 0 || answers_ ? clocks_.monotonic() : console::Nanos{};
      if (question) {
        question_sent(static_cast<std::size_t>(n), now);
      } else {
        consume(static_cast<std::size_t>(n), now);
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR) && !console::termination_requested()) {
      if (errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, room_poll_ms);
      }
      continue;
    }
    all = false;
    break;
  }
  refused_ = false;
  if (!was_taken) hand_back();
  return all;
}

}  // namespace platform
