// The command interpreter on Linux: the program named by COMSPEC, else the
// bundled zurora-cmd, started with posix_spawn as "<program> /C <line>" and
// waited for. It starts with an empty signal mask and every signal at its
// default action, whatever the program ignores or blocks meanwhile.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/ports.h"

namespace platform {

class SpawnInterpreter : public console::Interpreter {
 public:
  // `fallback`: the interpreter to run when COMSPEC is not set.
  // `output`: when given, the file (created or appended to) that the
  // interpreter's standard output and error go to instead of the terminal.
  explicit SpawnInterpreter(std::string fallback, std::optional<std::string> output = std::nullopt);

  int run(std::string_view command_line) override;

 private:
  std::string fallback_;
  std::optional<std::string> output_;
};

// The value of the first environment entry that begins with "COMSPEC=".
std::optional<std::string> comspec_from_environment();

// zurora-cmd beside the running executable (found through /proc/self/exe);
// just "zurora-cmd" when the executable cannot be found.
std::string bundled_interpreter_path();

}  // namespace platform
