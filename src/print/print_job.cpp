#include "print/print_job.h"

#include <string>

#include "console/command.h"
#include "console/failure.h"

namespace print {

namespace {

// The heading and the interpreter's copy: what the printer gets in one job.
console::RunOutcome print_heading_and_log(program::Program& program, const logs::LogSpec& log) {
  console::Console& console = program.console;
  const std::string print_rule(58, '-');
  const std::string_view heading[] = {print_rule, "", *log.print_heading, "", print_rule, ""};
  for (std::string_view line : heading) {
    console.between_steps();
    program.printer.printer_line(line);
  }
  return console::run_command(console, program.interpreter, *log.print_command,
                              /*hand_printer=*/true);
}

}  // namespace

program::Next print_log(program::Program& program, const logs::LogSpec& log) {
  program.armed = program::NoticeKind::printer;
  console::RunOutcome copy;
  try {
    copy = print_heading_and_log(program, log);
  } catch (const console::Failure&) {
    // The command is abandoned, and its job ends with it: what reached the
    // printer stays printed, as on a device, and nothing waits in a queue.
    // The notice is for the first failure, whatever the end brings.
    try {
      program.printer.end_job();
    } catch (const console::Failure&) {
    }
    throw;
  }
  // A copy cut short, by Ctrl-C or by the printer, is no print: a queue's
  // job is dropped, never passed on half. A printer that failed gives the
  // printer notice, as in the heading; a Ctrl-C was the sysop's own doing,
  // and the menu comes back without one.
  if (copy.interrupted || copy.printer_failed) {
    program.printer.drop_job();
    if (copy.printer_failed) throw console::Failure(console::code::device_fault);
    return program::Next::draw_menu;
  }
  program.console.between_steps();
  program.printer.end_job();
  // The menu is drawn again in the colours it left (1 on 0), not first set
  // to 7 on 0.
  return program::Next::draw_menu;
}

}  // namespace print
