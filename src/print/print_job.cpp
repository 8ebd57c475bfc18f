#include "print/print_job.h"

#include <string>

#include "console/command.h"
#include "menu/menu.h"

namespace print {

menu::Next print_log(menu::Program& program, const logs::LogSpec& log) {
  program.armed = notices::NoticeKind::printer;
  console::Console& console = program.console;
  const std::string print_rule(58, '-');
  const std::string_view heading[] = {print_rule, "", *log.print_heading, "", print_rule, ""};
  for (std::string_view line : heading) {
    console.between_steps();
    program.printer.printer_line(line);
  }
  console::run_command(console, program.interpreter, *log.print_command);
  // Drawn in the colours the menu left (1 on 0), not first set to 7 on 0.
  menu::draw_menu(console);
  return menu::Next::command_loop;
}

}  // namespace print
