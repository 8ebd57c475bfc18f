// The command interpreter on Windows: %COMSPEC% /C <line>, sharing the
// program's console, waited for. (Being written.)
#pragma once

#include <string>
#include <string_view>

#include "console/ports.h"

namespace platform {

class ProcessInterpreter : public console::Interpreter {
 public:
  explicit ProcessInterpreter(std::string fallback) : fallback_(std::move(fallback)) {}
  console::RunOutcome run(std::string_view command_line, bool hand_printer) override;

 private:
  std::string fallback_;
};

}  // namespace platform
