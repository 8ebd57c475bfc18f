#include "windows/process_interpreter.h"

#include <cerrno>

namespace platform {

console::RunOutcome ProcessInterpreter::run(std::string_view, bool) {
  console::RunOutcome outcome;
  outcome.end = console::RunOutcome::End::not_started;
  outcome.error = ENOENT;
  return outcome;
}

}  // namespace platform
