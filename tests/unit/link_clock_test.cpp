// The writer's clock kept from the terminal's answers: fed the bytes sent,
// the questions and the answers with their times, it says what is in
// flight, the link's rate and round trip, how much more may go, when the
// next question is due and when an unanswered one is given up on.
#include "terminal/link_clock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using console::Nanos;
using terminal::LinkClock;

constexpr Nanos t0 = 1000s;  // an arbitrary start

// A link of `rate` bytes a second (240: 2,400 bit/s) with 100 ms back and
// forth: `bytes` sent at `at`, a question after them, its answer when they
// and the question have crossed; `more_waiting`: output was held back.
Nanos exchange(LinkClock& clock, std::size_t bytes, Nanos at, bool more_waiting = true,
               double rate = 240) {
  clock.sent(bytes, at);
  clock.sent(4, at);
  clock.asked(at);
  const Nanos answer = at + Nanos{static_cast<std::int64_t>((bytes + 4) * 1e9 / rate)} + 100ms;
  clock.answered(answer, more_waiting);
  return answer;
}

TEST(LinkClock, NothingIsHeldBackBeforeTheFirstAnswer) {
  LinkClock clock;
  EXPECT_FALSE(clock.question_due());  // nothing in flight: nothing to ask about
  clock.sent(20, t0);
  EXPECT_TRUE(clock.question_due());  // the first question follows the first piece
  clock.sent(4, t0);
  clock.asked(t0);
  clock.sent(5000, t0);
  EXPECT_FALSE(clock.limiting());
  EXPECT_EQ(clock.room(), LinkClock::unlimited);
  EXPECT_EQ(clock.in_flight(), 5024u);
  EXPECT_FALSE(clock.question_due());  // one at a time
  EXPECT_EQ(clock.time_to_show(), Nanos{0});
}

TEST(LinkClock, TheAnswersGiveTheRateTheRoundTripAndTheLimit) {
  LinkClock clock;
  Nanos now = exchange(clock, 20, t0);
  EXPECT_TRUE(clock.limiting());
  EXPECT_NEAR(clock.round_trip().count() / 1e9, 24 / 240.0 + 0.1, 1e-6);
  // 24 bytes over their crossing and the round trip: the rate counts low
  // while little has gone ...
  EXPECT_LT(clock.rate(), 240);
  // ... and near the link's own once many crossed one after the other.
  now = exchange(clock, 2400, now);
  EXPECT_NEAR(clock.rate(), 240, 3);
  // A quarter second beyond the shortest round trip seen.
  EXPECT_NEAR(static_cast<double>(clock.limit()),
              clock.rate() * (clock.round_trip().count() / 1e9 + 0.25), 1.0);
  EXPECT_EQ(clock.in_flight(), 0u);
  EXPECT_EQ(clock.room(), clock.limit());
  clock.sent(clock.limit() - 10, now);
  EXPECT_EQ(clock.room(), 10u);
  clock.sent(30, now);
  EXPECT_EQ(clock.room(), 0u);
}

TEST(LinkClock, APauseInTheOutputDoesNotCountAgainstTheRate) {
  // Bytes sent long after the last answer crossed from when they were
  // sent, not from the answer.
  LinkClock clock;
  Nanos now = exchange(clock, 200, t0);
  const double rate = clock.rate();
  now = exchange(clock, 200, now + 30s);
  EXPECT_NEAR(clock.rate(), rate, 1.0);
  EXPECT_GE(clock.rate(), rate);
}

TEST(LinkClock, AnIdleLinkKeepsItsRateABusyOneFollowsItDown) {
  LinkClock clock;
  Nanos now = exchange(clock, 2400, t0);
  const double rate = clock.rate();
  // Clock ticks alone, the output pausing between them: their answers say
  // little of the link, and leave the rate as it was.
  for (int i = 0; i < 20; ++i) now = exchange(clock, 20, now + 10s, false);
  EXPECT_EQ(clock.rate(), rate);
  // Behind a modem with flow control the link carries half: the answers
  // to a full link bring the rate down.
  for (int i = 0; i < 8; ++i) now = exchange(clock, 600, now, true, 120);
  EXPECT_NEAR(clock.rate(), 120, 10);
}

TEST(LinkClock, ALoneTickAsksNothingWhileMuchMayGo) {
  LinkClock clock;
  Nanos now = exchange(clock, 60, t0);
  ASSERT_GT(clock.limit(), 8u);
  clock.sent(2, now + 1s);  // the clock's seconds
  EXPECT_FALSE(clock.question_due());
  // Half the limit in flight (here, where the round trip is long, more
  // than a quarter second of the link): time to ask, so that the answer
  // comes back before the rest has gone.
  clock.sent(clock.limit() / 2 - 2, now + 1s);
  EXPECT_TRUE(clock.question_due());
}

TEST(LinkClock, OnAShortRoundTripAQuestionGoesAQuarterSecondIn) {
  // What may go after the question covers the round trip, so the answer
  // is back before the link runs dry: here 60 of the limit's bytes.
  LinkClock clock;
  clock.sent(4, t0);
  clock.asked(t0);
  clock.answered(t0 + 20ms, true);  // a round trip of 20 ms
  clock.sent(2400, t0 + 1s);
  clock.asked(t0 + 1s);
  const Nanos now = t0 + 11s;
  clock.answered(now, true);  // 240 bytes a second
  ASSERT_NEAR(clock.rate(), 240, 1);
  EXPECT_EQ(clock.limit(), 64u);  // 240 bytes a second for 270 ms
  clock.sent(59, now);
  EXPECT_FALSE(clock.question_due());
  clock.sent(1, now);
  EXPECT_TRUE(clock.question_due());
}

TEST(LinkClock, AFirstQuestionUnansweredIsTheLast) {
  LinkClock clock;
  clock.sent(24, t0);
  clock.asked(t0);
  ASSERT_EQ(clock.patience_end(), t0 + LinkClock::first_patience);
  EXPECT_FALSE(clock.give_up_if_late(t0 + LinkClock::first_patience - 1ns));
  EXPECT_TRUE(clock.give_up_if_late(t0 + LinkClock::first_patience));
  EXPECT_TRUE(clock.silent());
  EXPECT_FALSE(clock.question_pending());
  clock.sent(5000, t0 + 2s);
  EXPECT_FALSE(clock.question_due());
  EXPECT_EQ(clock.room(), LinkClock::unlimited);
  // A late answer changes nothing.
  clock.answered(t0 + 3s, false);
  EXPECT_TRUE(clock.silent());
  EXPECT_EQ(clock.room(), LinkClock::unlimited);
}

TEST(LinkClock, ALaterQuestionWaitsAsLongAsWhatIsAheadOfItTakes) {
  LinkClock clock;
  Nanos now = exchange(clock, 200, t0);
  // 2,400 bytes ahead of the question: ten seconds of the link.
  clock.sent(2400, now);
  clock.sent(4, now);
  clock.asked(now);
  const Nanos patience = *clock.patience_end() - now;
  EXPECT_GT(patience, 3 * 2400 / clock.rate() * 1s);
  EXPECT_FALSE(clock.give_up_if_late(now + 20s));
  EXPECT_GT(clock.time_to_show(), 2400 / clock.rate() * 1s);
}

}  // namespace
