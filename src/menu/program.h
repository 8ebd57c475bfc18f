// The program-wide values every command works on, held for the whole run
// and never saved.
#pragma once

#include <string>

#include "console/console.h"
#include "console/line_file.h"
#include "console/ports.h"
#include "console/printer.h"
#include "notices/notice_kind.h"

namespace menu {

struct Program {
  Program(console::Console& console_, console::Interpreter& interpreter_,
          console::PrinterDevice& printer_device)
      : console(console_), interpreter(interpreter_), printer(printer_device) {}

  console::Console& console;
  console::Interpreter& interpreter;
  console::Printer printer;
  console::LineFile file;
  notices::NoticeKind armed = notices::NoticeKind::none;
  bool notice_in_progress = false;
  std::string mailer_path;  // at most 25 characters, from zurora.cfg
  const char* place = "start-up";  // the command running, for an uncaught failure's message
};

// What the command loop does after a command.
enum class Next {
  return_to_menu,  // colours 7 on 0, clear, draw the menu
  command_loop,    // the command drew the menu itself
};

// The exit command has finished: the program ends with status 0.
struct ProgramEnd {};

}  // namespace menu
