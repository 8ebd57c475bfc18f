// The writer's clock on a link that does not tell its speed, kept from the
// terminal's own answers. A status question goes out after a piece of
// output, and the terminal answers it once it has shown everything sent
// before it: bytes sent since the question last answered are in flight.
// The answers give the link's rate (the bytes an answer covers over the
// time they took to cross) and its round trip (from a question to its
// answer, the shortest seen); what may be in flight is what the link
// carries in a quarter second beyond its round trip. It starts from the
// first answer, which comes after a few bytes, and grows as answers keep
// up, so a terminal that answers at once is never held back.
//
// Until the first answer nothing is held back, so a terminal that never
// answers costs no more than it did without questions. A question left
// unanswered past its patience (a second or two for the first) is the last:
// the clock is silent for the rest of the run, and paces nothing.
//
// A value: fed the bytes sent, the questions and the answers, each with
// its time on the monotonic clock; it reads no clock and touches no
// terminal.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>

#include "console/ports.h"

namespace terminal {

class LinkClock {
 public:
  using Nanos = console::Nanos;

  // What may be in flight beyond the round trip's worth.
  static constexpr Nanos ahead = std::chrono::milliseconds(250);
  // How long the first question waits for its answer; later ones wait as
  // much again beyond three times what the answers say they take.
  static constexpr Nanos first_patience = std::chrono::milliseconds(1500);
  // The least the limit comes to: a short sequence and a question.
  static constexpr std::size_t least_limit = 32;
  // Where nothing is held back.
  static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

  // Bytes written to the terminal, a question's among them.
  void sent(std::size_t bytes, Nanos now);
  // A question went out after the bytes sent so far.
  void asked(Nanos now);
  // The question in flight was answered (nothing, if none is).
  // `more_waiting`: output was held back when it came, so the link had
  // all it could carry; otherwise the output paused, and the rate counts
  // low (a clock tick now and then): it is kept only where it is higher.
  void answered(Nanos now, bool more_waiting);
  // Gives up the question in flight once its patience has run out by
  // `now`: true when it did, and the clock is silent from then on.
  bool give_up_if_late(Nanos now);

  bool silent() const { return silent_; }
  bool question_pending() const { return asked_; }
  // A question should follow the output sent so far: none is in flight,
  // and what is in flight has come to the point where one is asked. No
  // question goes while nothing is in flight, nor for a few bytes (a
  // clock tick) while far more may go.
  bool question_due() const { return to_question() == 0; }
  // How many more bytes may go before a question is due (0: it is now);
  // unlimited while none can be (one is in flight, or the clock is silent).
  std::size_t to_question() const {
    if (silent_ || asked_) return unlimited;
    return in_flight() >= ask_point() ? 0 : ask_point() - in_flight();
  }
  // Answers have come, and the clock holds output back to its limit.
  bool limiting() const { return !silent_ && answers_ > 0; }

  std::size_t in_flight() const { return sent_ - answered_; }
  std::size_t limit() const { return limiting() ? limit_ : unlimited; }
  // How many more bytes may go now.
  std::size_t room() const {
    if (!limiting()) return unlimited;
    return in_flight() >= limit_ ? 0 : limit_ - in_flight();
  }
  // When the question in flight is given up on.
  std::optional<Nanos> patience_end() const {
    if (!asked_) return std::nullopt;
    return asked_at_ + patience_;
  }
  // Bytes a second the link was seen to carry: the most of the last few
  // answers (each counts low where the output paused); 0 before any.
  double rate() const;
  Nanos round_trip() const { return round_trip_; }
  // How long until the terminal has shown what is in flight now, by the
  // rate and the round trip; 0 while the clock is not limiting.
  Nanos time_to_show() const;

 private:
  // A question goes once so much is in flight that what may still go
  // after it covers the round trip: its answer comes back before the link
  // has carried the rest. At least half the limit, as the round trip seen
  // is at least the link's own.
  std::size_t ask_point() const;

  std::size_t sent_ = 0;
  std::size_t answered_ = 0;   // the bytes up to the end of the question last answered
  bool asked_ = false;         // a question is in flight
  std::size_t asked_end_ = 0;  // the bytes up to its end
  Nanos asked_at_{};
  Nanos patience_{};
  // When the first of the bytes the question in flight covers went, and
  // the same for the bytes sent after it.
  Nanos covered_since_{};
  std::optional<Nanos> sent_since_;
  int answers_ = 0;
  Nanos last_answer_at_{};
  std::array<double, 8> rates_{};  // the last answers' rates, round
  std::size_t next_rate_ = 0;
  Nanos round_trip_{};
  std::size_t limit_ = 0;
  bool silent_ = false;
};

}  // namespace terminal
