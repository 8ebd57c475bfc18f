// The program-wide values every command works on, held for the whole run
// and never saved.
#pragma once

#include <string>

#include "console/console.h"
#include "console/line_file.h"
#include "console/ports.h"
#include "console/printer.h"
#include "program/notice_kind.h"

namespace program {

struct Program {
  Program(console::Console& console_, console::Interpreter& interpreter_,
          console::PrinterDevice& printer_device)
      : console(console_), interpreter(interpreter_), printer(printer_device) {}

  console::Console& console;
  console::Interpreter& interpreter;
  console::Printer printer;
  console::LineFile file;
  NoticeKind armed = NoticeKind::none;
  bool notice_in_progress = false;
  std::string mailer_path;         // at most 25 characters, from zurora.cfg
  const char* place = "start-up";  // the command running, for an uncaught failure's message
};

// What the command loop does after a command.
enum class Next {
  return_to_menu,  // colours 7 on 0, clear, draw the menu
  draw_menu,       // draw the menu in the colours the command left
  command_loop,    // the screen stays as the command left it
};

// The exit command has finished: the program ends with status 0.
struct ProgramEnd {};

}  // namespace program
