// Requests from outside: a stop is acted on at the next look, wherever
// that is, and a continue that comes before it drops it; the request to
// end wins over a stop.
#include <gtest/gtest.h>
#include <signal.h>

#include "console/termination.h"
#include "posix/signals.h"

namespace {

class StopRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::signals::install();
    console::withdraw_termination();
    while (platform::signals::take_continue()) {
    }
    console::set_stop_action([this] { ++stops; });
  }
  void TearDown() override {
    console::set_stop_action({});
    console::withdraw_termination();
  }
  int stops = 0;
};

TEST_F(StopRequests, StopIsActedOnAtTheNextLookOnce) {
  raise(SIGTSTP);
  EXPECT_EQ(stops, 0);  // nothing happens in the handler
  console::check_requests();
  EXPECT_EQ(stops, 1);
  console::check_requests();
  EXPECT_EQ(stops, 1);
}

TEST_F(StopRequests, ContinueBeforeTheLookDropsTheStop) {
  raise(SIGTSTP);
  raise(SIGCONT);
  console::check_requests();
  EXPECT_EQ(stops, 0);
  // Nothing was handed back, so there is nothing to take back either.
  EXPECT_FALSE(platform::signals::take_continue());
}

TEST_F(StopRequests, ContinueWithoutAStopIsStillSeen) {
  raise(SIGCONT);
  EXPECT_TRUE(platform::signals::take_continue());
}

TEST_F(StopRequests, EndWinsOverAStop) {
  raise(SIGTSTP);
  console::request_termination();
  EXPECT_THROW(console::check_requests(), console::Terminated);
  EXPECT_EQ(stops, 0);
}

}  // namespace
