// The parts of zurora-cmd that differ by platform, one source on each
// platform's side (src/cmd/posix/, src/cmd/windows/), which the build
// picks: what the start refuses, how the screen is cleared, and the printer
// a copy goes to. Everything else of it is shared.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cmd::host {

// The arguments after the program's name, as UTF-8 where the system's own
// are not.
std::vector<std::string> arguments(int argc, char** argv);

// Made ready to run; the one line that says why it may not, empty when it may.
std::string start();

// Clears the screen the way the program knows the bundled "cls" to clear
// it, the cursor at row 1, column 1; nothing when standard output is no
// screen.
void clear_screen();

// The printer a copy goes to: the channel the program handed down, else the
// printer ZURORA_PRINTER names. Raises console::Failure.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual void write(std::string_view bytes) = 0;
  // The copy is whole: a job of its own is passed on.
  virtual void finish() = 0;
};
std::unique_ptr<Printer> open_printer();

}  // namespace cmd::host
