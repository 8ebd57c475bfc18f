// Signals only set flags and wake the waiting poll(2) through a pipe;
// nothing is drawn in a handler. SIGTERM, SIGHUP and SIGQUIT make the
// request to end (console/termination.h), which stays made; SIGTSTP makes
// the request to stop, which a SIGCONT before it is acted on drops; SIGCHLD
// only wakes the wait for the interpreter, which looks at its child itself.
// The waits of the key readers, the printer and the interpreter's run act
// on them.
#pragma once

#include "console/termination.h"

namespace platform {

// A terminating signal came, or the terminal went away: the program ends
// the ordinary way, restoring the terminal on the way out.
using Terminated = console::Terminated;
// Standard output is a pipe whose reader has gone.
struct OutputClosed {};

namespace signals {

void install();
int wake_fd();  // readable when a signal has come since the last drain(); -1 before install()
void drain();
bool take_interrupt();  // SIGINT from outside: Ctrl-Break
bool take_resize();
bool take_continue();  // SIGCONT: back from a stop

}  // namespace signals
}  // namespace platform
