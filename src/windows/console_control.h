// Ctrl-C, Ctrl-Break and the console's close, logoff and shutdown, which
// the system delivers to a handler on a thread of its own. The handler only
// sets flags and wakes the waiting keyboard; the keyboard acts on them.
// A close ends the program the ordinary way, restoring the console, within
// the few seconds the system allows.
#pragma once

#include <windows.h>

namespace platform::control {

void install();
// Signalled when a flag has been set since the last look.
HANDLE wake_event();
bool take_ctrl_c();
bool take_ctrl_break();
// While the interpreter runs, its Ctrl-C and Ctrl-Break are its own: the
// console gives them to it too, and the program lets them pass.
void set_interpreter_running(bool running);
// The program has restored the console and is about to end: a close that
// is waiting may let it go.
void ended();

}  // namespace platform::control
