#include "logs/mailer.h"

#include "console/command.h"
#include "logs/catalogue.h"
#include "logs/viewer.h"

namespace logs {

void read_mailer_path(program::Program& program) {
  console::Console& console = program.console;
  console.between_steps();
  program.file.open_line_file("zurora.cfg");
  for (;;) {
    console.between_steps();
    if (program.file.at_end()) break;
    console.between_steps();
    program.mailer_path = program.file.read_line().substr(0, mailer_path_limit);
  }
  console.between_steps();
  program.file.close_line_file();
}

program::Next view_mailer_log(program::Program& program) {
  program.armed = program::NoticeKind::file;
  console::run_command(program.console, program.interpreter, "cls");
  // As the view commands do: a file that a failed read left open would
  // otherwise make every later mailer command fail.
  program.console.between_steps();
  program.file.close_line_file();
  read_mailer_path(program);
  return page_log(program, mailer_log_spec(program.mailer_path));
}

}  // namespace logs
