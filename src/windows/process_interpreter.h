// The command interpreter on Windows: the program COMSPEC names (quoted or
// not, a full path or a bare name, comspec_program()), else the bundled
// zurora-cmd.exe, started with CreateProcessW as "<program>" /C <line> and
// waited for. The line goes as it is: the interpreter parses it.
//
// It shares the program's console, environment and working directory. Its
// standard input is the NUL device, so that it can never take the keys
// typed while it runs (nor, with standard input redirected, the bytes that
// are the program's keys): they wait in the console's input, in order, for
// the program's next look, as if typed at the menu. Its output goes where
// the program's does. For a print command's copy to a spooler queue, the
// interpreter inherits the pipe into the job, its handle named in
// ZURORA_PRINTER_HANDLE; no other run gets it, and a device is closed for
// the run, so that the interpreter can open it itself.
//
// It runs in a job object that ends everything in it when it closes: once
// the interpreter has ended, whatever it left running is ended too, and
// nothing it started outlives the program. Its Ctrl-C and Ctrl-Break are
// its own while it runs; a close of the console ends the program and, with
// the job, the interpreter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/ports.h"

namespace platform {

class PrinterChannel;

class ProcessInterpreter : public console::Interpreter {
 public:
  // `fallback`: the interpreter to run when COMSPEC is not set.
  // `output`: when given, the file (created or appended to) that the
  // interpreter's standard output and error go to instead of the program's.
  explicit ProcessInterpreter(std::string fallback,
                              std::optional<std::string> output = std::nullopt);

  // The printer channel to hand down.
  void set_printer(PrinterChannel* printer) { printer_ = printer; }

  console::RunOutcome run(std::string_view command_line, bool hand_printer) override;

 private:
  std::string fallback_;
  std::optional<std::string> output_;
  PrinterChannel* printer_ = nullptr;
};

// The program a COMSPEC value names. Quotes around it (or anywhere in it:
// no Windows name holds one) are dropped. A bare name, with no folder and
// no drive, is looked for as the system looks for its command processor:
// in the running program's folder, then along PATH, with .exe added to a
// name that has no extension; nullopt when neither has it, so that a
// program of that name in the board's folder is never the one started.
std::optional<std::string> comspec_program(std::string comspec);

// The value of the first environment entry named COMSPEC. Windows names
// its own "ComSpec", and compares names regardless of case, as here.
std::optional<std::string> comspec_from_environment();

// Whether the two paths lead to the same file.
bool same_file(const std::string& a, const std::string& b);

}  // namespace platform
