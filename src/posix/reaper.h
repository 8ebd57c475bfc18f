// The program is the subreaper of everything it starts: a process that an
// interpreter's run leaves behind when its parent ends (one that left the
// run's process group with setsid, say) becomes the program's child, not
// init's. At the end of each run every such child is ended and reaped, so
// that nothing of a run outlives it, neither running nor as a zombie.
//
// The program's own children that outlive a run by design (the spooler
// side of an open print job) are kept: registered by whoever started them,
// from the start until they are reaped, and never touched here.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace platform::reaper {

// Makes the program the subreaper of its descendants.
void adopt_orphans();

// `child` is one of the program's own, reaped by whoever started it.
void keep(pid_t child);
void release(pid_t child) noexcept;

// Ends every child of the program that is not kept: SIGTERM (and SIGCONT,
// since a stopped process acts on nothing else), then SIGKILL once `grace`
// has passed; reaps each, and each that had already ended. Returns when
// none is left, or half a second after the SIGKILL for one that cannot die.
void end_strays(std::chrono::milliseconds grace) noexcept;

}  // namespace platform::reaper
