#include "console/command.h"

#include <cerrno>

#include "console/failure.h"

namespace console {

void run_command(Console& console, Interpreter& interpreter, std::string_view command_line) {
  console.between_steps();
  if (command_line.size() > command_line_limit) throw Failure(code::illegal_function_call);
  console.release_screen();
  console.timer().freeze(console.now());
  const int error = interpreter.run(command_line);
  console.timer().thaw(console.now());
  console.reclaim_screen();
  if (error == ENOMEM || error == EAGAIN || error == E2BIG) throw Failure(code::out_of_memory);
  if (error != 0) throw Failure(code::illegal_function_call);
}

}  // namespace console
