#include "terminal/link_clock.h"

#include <algorithm>

namespace terminal {
namespace {

double seconds(console::Nanos t) { return static_cast<double>(t.count()) / 1e9; }

console::Nanos nanos(double s) { return console::Nanos{static_cast<console::Nanos::rep>(s * 1e9)}; }

}  // namespace

void LinkClock::sent(std::size_t bytes, Nanos now) {
  if (bytes == 0) return;
  if (!sent_since_) sent_since_ = now;
  sent_ += bytes;
}

void LinkClock::asked(Nanos now) {
  if (silent_ || asked_) return;
  asked_ = true;
  asked_end_ = sent_;
  asked_at_ = now;
  covered_since_ = sent_since_.value_or(now);
  sent_since_.reset();
  if (answers_ == 0) {
    patience_ = first_patience;
  } else {
    // What the answers say this one takes: the bytes ahead of it at the
    // link's rate, and the round trip.
    const double expected =
        static_cast<double>(asked_end_ - answered_) / std::max(rate(), 1.0) + seconds(round_trip_);
    patience_ = first_patience + nanos(3 * expected);
  }
}

void LinkClock::answered(Nanos now, bool more_waiting) {
  if (!asked_) return;
  asked_ = false;
  // The bytes this answer covers began to cross once the last answer's had
  // crossed (its answer came back then, or as much later as they came
  // back before it) or once they were sent, whichever was later.
  const Nanos since = answers_ > 0 ? std::max(last_answer_at_, covered_since_) : covered_since_;
  const double took = std::max(seconds(now - since), 1e-6);
  const double rate_seen = static_cast<double>(asked_end_ - answered_) / took;
  if (more_waiting || rate_seen > rate()) {
    rates_[next_rate_] = rate_seen;
    next_rate_ = (next_rate_ + 1) % rates_.size();
  }
  const Nanos trip = now - asked_at_;
  round_trip_ = answers_ > 0 ? std::min(round_trip_, trip) : trip;
  answered_ = asked_end_;
  last_answer_at_ = now;
  ++answers_;
  limit_ = std::max(least_limit, static_cast<std::size_t>(rate() * seconds(round_trip_ + ahead)));
}

bool LinkClock::give_up_if_late(Nanos now) {
  if (!asked_ || now < asked_at_ + patience_) return false;
  asked_ = false;
  silent_ = true;
  return true;
}

std::size_t LinkClock::ask_point() const {
  if (answers_ == 0) return 1;
  const auto quarter = static_cast<std::size_t>(rate() * seconds(ahead));
  return std::clamp<std::size_t>(std::max(limit_ / 2, quarter), 1, limit_);
}

double LinkClock::rate() const { return *std::max_element(rates_.begin(), rates_.end()); }

console::Nanos LinkClock::time_to_show() const {
  if (!limiting()) return Nanos{0};
  return nanos(static_cast<double>(in_flight()) / std::max(rate(), 1.0)) + round_trip_;
}

}  // namespace terminal
