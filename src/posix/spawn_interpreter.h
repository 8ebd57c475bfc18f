// The command interpreter on Linux: the program named by COMSPEC, else the
// bundled zurora-cmd, started with posix_spawn as "<program> /C <line>" and
// waited for. It starts with an empty signal mask and every signal at its
// default action, whatever the program ignores or blocks meanwhile.
//
// Its standard input is /dev/null, so that it can never take the keys typed
// while it runs (nor, with standard input redirected, the bytes that are
// the program's keys): the program goes on reading them meanwhile, in order,
// as if they were typed at the menu. Its output goes where the program's
// does. For a print command's copy, when the printer channel is open, the
// interpreter gets it as an inherited descriptor named in
// ZURORA_PRINTER_FD, so that the copy reaches the printer the heading went
// to, in the same job; no other run gets it.
//
// It runs in a process group of its own, which the program ends when the
// interpreter ends, with whatever left that group on the way
// (posix/reaper.h), so nothing it started outlives its run. Ctrl-C and
// Ctrl-Break during the run (a SIGINT, typed or from outside) interrupt
// that group. A request to end during the run ends the group too: SIGTERM,
// and SIGKILL a moment later if that is ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/ports.h"
#include "posix/busy_wait.h"

namespace platform {

class PrinterChannel;

class SpawnInterpreter : public console::Interpreter {
 public:
  // `fallback`: the interpreter to run when COMSPEC is not set.
  // `output`: when given, the file (created or appended to) that the
  // interpreter's standard output and error go to instead of the terminal.
  explicit SpawnInterpreter(std::string fallback, std::optional<std::string> output = std::nullopt);

  // What the program does while the interpreter runs (the terminal's key
  // reader); without one it only acts on signals.
  void set_busy_wait(BusyWait* busy) { busy_ = busy; }
  // The printer channel to hand down.
  void set_printer(PrinterChannel* printer) { printer_ = printer; }

  console::RunOutcome run(std::string_view command_line, bool hand_printer) override;

 private:
  std::string fallback_;
  std::optional<std::string> output_;
  BusyWait* busy_ = nullptr;
  PrinterChannel* printer_ = nullptr;
};

// The value of the first environment entry that begins with "COMSPEC=".
std::optional<std::string> comspec_from_environment();

}  // namespace platform
