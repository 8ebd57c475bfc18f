#include "logs/viewer.h"

#include <optional>

#include "console/command.h"
#include "console/erase_file.h"
#include "console/prompt.h"

namespace logs {

program::Next view_log(program::Program& program, const LogSpec& log) {
  program.armed = program::NoticeKind::file;
  console::run_command(program.console, program.interpreter, "cls");
  program.console.between_steps();
  program.file.close_line_file();
  return page_log(program, log);
}

program::Next page_log(program::Program& program, const LogSpec& log) {
  console::Console& console = program.console;
  console.between_steps();
  program.file.open_line_file(log.file_name);
  if (log.view_heading) {
    console.set_color(1, 0);
    console.put_line(*log.view_heading);
    console.put_line("");
  }
  int lines = 0;
  for (;;) {
    console.between_steps();
    if (program.file.at_end()) return erase_dialog(program, log);
    ++lines;
    console.set_color(log.line_color);
    console.between_steps();
    console.put_line(program.file.read_line_view());
    if (lines == lines_per_page) {
      console.set_color(14, 0);
      console::prompt_line(console, "<ENTER> ");  // any answer goes on
      lines = 0;
    }
  }
}

program::Next erase_dialog(program::Program& program, const LogSpec& log) {
  console::Console& console = program.console;
  // The board may write to the log while the questions wait: only the file
  // as it was shown may go.
  const std::optional<console::ShownFile> shown = program.file.shown();
  program.file.close_line_file();
  console.put_line("");
  console.put_line("");
  console.set_color(5, 0);
  const std::string first =
      console::prompt_line(console, log.erase_question, log.answer_stays_on_line);
  console.set_color(2, 0);
  if (log.declines(first)) return program::Next::return_to_menu;
  const std::string second = console::prompt_line(console, "Are you sure you wanna erase it? ");
  if (second == "y") {
    console.between_steps();
    console::erase_shown_file(log.file_name, shown, program.file);
  }
  return program::Next::return_to_menu;
}

}  // namespace logs
