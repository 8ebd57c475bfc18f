// The request to end the program at once: a terminating signal, or the
// terminal gone. It is made from outside the system's logic (a signal
// handler may make it) and looked at between steps, in long reads and in
// every wait, so the program ends within a fraction of a second wherever it
// is, always by the one way out that restores the terminal.
#pragma once

#include <csignal>

namespace console {

// Thrown where the request is seen; only the top level catches it.
struct Terminated {};

namespace detail {
extern volatile std::sig_atomic_t termination_request;
[[noreturn]] void throw_terminated();
}  // namespace detail

// Safe to call from a signal handler. The request stays made.
void request_termination() noexcept;
inline bool termination_requested() noexcept { return detail::termination_request != 0; }
// Throws Terminated when the request has been made: the cheap test between steps.
inline void check_termination() {
  if (detail::termination_request != 0) detail::throw_terminated();
}
// Withdraws the request; only for tests that make one and go on.
void withdraw_termination() noexcept;

}  // namespace console
