// The request to end the program at once: a terminating signal, or the
// terminal gone. It is made from outside the system's logic (a signal
// handler may make it) and looked at between steps, in long reads and in
// every wait, so the program ends within a fraction of a second wherever it
// is, always by the one way out that restores the terminal.
#pragma once

namespace console {

// Thrown where the request is seen; only the top level catches it.
struct Terminated {};

// Safe to call from a signal handler. The request stays made.
void request_termination() noexcept;
bool termination_requested() noexcept;
// Throws Terminated when the request has been made: the cheap test between steps.
void check_termination();
// Withdraws the request; only for tests that make one and go on.
void withdraw_termination() noexcept;

}  // namespace console
