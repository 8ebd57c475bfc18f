// Signals only set flags and wake the waiting poll(2) through a pipe;
// nothing is drawn in a handler. The waits of the key readers, the printer
// and the interpreter's run act on them.
#pragma once

#include "console/termination.h"

namespace platform {

// SIGTERM, SIGHUP or SIGQUIT came, or the terminal went away: the program
// ends the ordinary way, restoring the terminal on the way out.
using Terminated = console::Terminated;
// Standard output is a pipe whose reader has gone.
struct OutputClosed {};

namespace signals {

void install();
int wake_fd();  // readable when a signal has come since the last drain(); -1 before install()
void drain();
// A terminating signal came: console::termination_requested() is true, and
// stays so.
bool take_interrupt();  // SIGINT from outside: Ctrl-Break
bool take_resize();
bool take_continue();  // SIGCONT: back from a stop
bool take_stop();      // SIGTSTP from outside: hand the terminal back, then stop
// SIGCHLD only wakes the wait: the interpreter's run looks at its child itself.

}  // namespace signals
}  // namespace platform
