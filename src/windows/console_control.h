// Ctrl-C, Ctrl-Break and the console's close, logoff and shutdown, which
// the system delivers to a handler on a thread of its own. The handler only
// notes them and wakes the waiting keyboard; the keyboard acts on them.
// A close ends the program the ordinary way, restoring the console, within
// the few seconds the system allows.
//
// A Ctrl-C that comes to the handler (wine's console turns the terminal's
// Ctrl-C into one, and another program may send one) keeps its place among
// the keys typed: the handler notes how many of the console's input events
// came before it, those taken and those still waiting, and take_input()
// puts a Ctrl-C key event there.
#pragma once

#include <windows.h>

#include <vector>

namespace platform::control {

void install();
// Signalled when something has been noted since the last look.
HANDLE wake_event();
// A Ctrl-C or Ctrl-Break noted since the last look. take_ctrl_c() is for
// input that is not the console's; on the console's, take_input() gives
// each Ctrl-C in its place.
bool take_ctrl_c();
bool take_ctrl_break();
// The console input whose events take_input() counts, or nullptr.
void watch_input(HANDLE input);
// The events waiting in the watched console input (at most a few dozen at a
// time), oldest first, with a Ctrl-C key event in the place of each Ctrl-C
// the handler was given; false when the input cannot be read.
bool take_input(HANDLE input, std::vector<INPUT_RECORD>& events);
// While the interpreter runs, its Ctrl-C and Ctrl-Break are its own: the
// console gives them to it too, and the program lets them pass.
void set_interpreter_running(bool running);
// Whether the interpreter's last run was given a Ctrl-C or Ctrl-Break.
bool interpreter_interrupted();
// The program has restored the console and is about to end: a close that
// is waiting may let it go.
void ended();

}  // namespace platform::control
