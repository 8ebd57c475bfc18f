// Requests made from outside the system's logic, which a signal handler may
// make: to end the program at once (a terminating signal, or the terminal
// gone), or to stop it for a while (a stop from outside). They are looked at
// between steps, in long reads and in every wait, so the program acts on
// them within a fraction of a second wherever it is: an end always by the
// one way out that restores the terminal, a stop by the platform's stop
// action, after which the program goes on where it was.
#pragma once

#include <csignal>
#include <functional>

namespace console {

// Thrown where the request to end is seen; only the top level catches it.
struct Terminated {};

namespace detail {
extern volatile std::sig_atomic_t termination_request;
extern volatile std::sig_atomic_t stop_request;
[[gnu::cold]] void act_on_requests();
}  // namespace detail

// Safe to call from a signal handler. The request to end stays made.
void request_termination() noexcept;
inline bool termination_requested() noexcept { return detail::termination_request != 0; }
// Safe to call from a signal handler. A stop asked for and not yet acted on
// is dropped by a continue that follows it: cancel_stop() says whether one was.
void request_stop() noexcept;
bool cancel_stop() noexcept;
// What a stop does: hand the terminal back, stop, take the terminal back.
// Without one, a stop request is kept until one is set.
void set_stop_action(std::function<void()> action);

// Throws Terminated when the request to end has been made, and acts on a
// stop: the cheap test between steps.
inline void check_requests() {
  if ((detail::termination_request | detail::stop_request) != 0) detail::act_on_requests();
}
// Withdraws the requests; only for tests that make one and go on.
void withdraw_termination() noexcept;

}  // namespace console
