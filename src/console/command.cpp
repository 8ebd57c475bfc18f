/*
 * Lends the screen to the interpreter for one command line, with the clock's countdown frozen
 * while it runs, then turns the way the run ended into what the console may assume about the
 * screen, or into a Failure.
 */
#include "console/command.h"

#include <cerrno>

#include "console/failure.h"

namespace console {

namespace {

bool is_cls(std::string_view line) {
  // Setting bit 0x20 folds a capital onto its small letter, so "CLS" matches; "cls " with a
  // trailing blank is four bytes and does not.
  return line.size() == 3 && (line[0] | 0x20) == 'c' && (line[1] | 0x20) == 'l' && (line[2] | 0x20) == 's';
}

}  // namespace

Aftermath aftermath_of(std::string_view command_line, const RunOutcome& outcome) {
  switch (outcome.end) {
    case RunOutcome::End::not_started: return Aftermath::unchanged;
    case RunOutcome::End::failed: return Aftermath::unknown;
    case RunOutcome::End::completed: break;
  }
  if (!is_cls(command_line)) return Aftermath::unknown;
  return outcome.bundled ? Aftermath::known_clear : Aftermath::cleared;
}

RunOutcome run_command(Console& console, Interpreter& interpreter, std::string_view command_line,
                       bool hand_printer) {
  console.between_steps();
  if (command_line.size() > command_line_limit) throw Failure(code::illegal_function_call);
  // The system relies on "cls" clearing the screen: what the terminal has
  // not taken yet of the screen before it need not go.
  console.release_screen(is_cls(command_line));
  console.timer().freeze(console.now());
  const RunOutcome outcome = interpreter.run(command_line, hand_printer);
  console.timer().thaw(console.now());
  // The screen is taken back before either throw below, so a run that never started still leaves
  // it with the console.
  console.reclaim_screen(aftermath_of(command_line, outcome));
  if (outcome.end != RunOutcome::End::not_started) return outcome;
  const int error = outcome.error;
  if (error == ENOMEM || error == EAGAIN || error == E2BIG) throw Failure(code::out_of_memory);
  throw Failure(code::illegal_function_call);
}

}  // namespace console
