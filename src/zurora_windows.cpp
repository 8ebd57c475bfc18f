// Start-up and wiring on Windows: the Windows side of each port, chosen by
// whether standard input and output are the console, and the program run
// on them.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/drive_map.h"
#include "console/termination.h"
#include "menu/arguments.h"
#include "menu/command_loop.h"
#include "program/program.h"
#include "windows/bundled_programs.h"
#include "windows/cells_display.h"
#include "windows/console_choice.h"
#include "windows/console_control.h"
#include "windows/console_keyboard.h"
#include "windows/console_output.h"
#include "windows/environment.h"
#include "windows/printer.h"
#include "windows/process_interpreter.h"
#include "windows/stream_io.h"
#include "windows/system_clocks.h"
#include "windows/vt_display.h"

namespace {

constexpr std::string_view usage =
    "Usage: zurora [--help | --version]\n"
    "\n"
    "The sysop's log menu of a dial-up bulletin board: view, print and erase\n"
    "the board's logs from one 80x25 menu. Start it in the board's working\n"
    "directory, in a console of at least 80 columns by 25 rows. Other\n"
    "arguments are ignored.\n"
    "\n"
    "Settings, from the environment:\n"
    "  ZURORA_PRINTER  the printer: LPT1 by default, another port (PRN,\n"
    "                  \\\\.\\LPT2), a file that exists (each print is added to\n"
    "                  its end), or spool:NAME (spool: alone for the default)\n"
    "  ZURORA_CONSOLE  vt or cells: how the console is drawn\n"
    "  COMSPEC         the command interpreter, run as COMSPEC /C <line>; set\n"
    "                  it to zurora-cmd.exe to print to a file or a queue\n"
    "\n"
    "See README-windows.txt.\n";

// GetConsoleMode fails for a pipe, a file or an invalid handle, so its success is the test; the
// mode it reads is not used.
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Builds the parts in the order they depend on each other and returns the menu's status. Locals
// are destroyed in reverse, on a return or an exception alike, so the display goes before the
// console output and the keyboard it refers to.
int run_program() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  platform::SystemClocks clocks;

  std::unique_ptr<console::Keyboard> keyboard;
  // A second, non-owning pointer to the same keyboard, kept because the displays need the concrete
  // type. It stays null when input is redirected, even if the output is a console.
  platform::ConsoleKeyboard* console_keyboard = nullptr;
  if (is_console(input)) {
    auto k = std::make_unique<platform::ConsoleKeyboard>(input, clocks);
    console_keyboard = k.get();
    keyboard = std::move(k);
  } else {
    keyboard = std::make_unique<platform::StreamKeyboard>(input, clocks);
  }

  // Declared before the display, whose destructor still writes through it; it stays null when
  // output is redirected.
  std::unique_ptr<platform::ConsoleOutput> console_output;
  std::unique_ptr<console::Display> display;
  if (is_console(output)) {
    console_output = std::make_unique<platform::ConsoleOutput>(output);
    // The mode is tried only if it is wanted; if it is not, or the console refuses it, the cells
    // display is used.
    if (platform::wants_virtual_terminal() && console_output->use_virtual_terminal()) {
      auto d = std::make_unique<platform::VtDisplay>(*console_output, console_keyboard);
      // The callback holds a bare pointer, which stays good after the move below because only
      // ownership changes hands. The keyboard outlives the display, so the callback must not run
      // once the display is destroyed.
      if (console_keyboard) console_keyboard->on_resize = [shown = d.get()] { shown->repaint(); };
      display = std::move(d);
    } else {
      auto d = std::make_unique<platform::CellsDisplay>(*console_output, console_keyboard);
      if (console_keyboard) console_keyboard->on_resize = [shown = d.get()] { shown->repaint(); };
      display = std::move(d);
    }
  } else {
    display = std::make_unique<platform::StreamDisplay>(output);
  }

  std::unique_ptr<platform::PrinterChannel> printer = platform::make_printer();
  platform::ProcessInterpreter interpreter(platform::bundled_interpreter_path());
  // The interpreter gets a bare pointer and the program a reference to the same printer, so the
  // printer is declared before both.
  interpreter.set_printer(printer.get());
  console::Console console(*display, *keyboard, clocks);
  program::Program program(console, interpreter, *printer);
  return menu::run(program);
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments come first, so one that is answered here returns its status whatever the
  // environment's settings are. The range leaves out argv[0]; with no arguments it is empty.
  if (const std::optional<int> status = menu::answer_arguments({argv + 1, argv + argc}, usage))
    return *status;
  // The drive letters are the system's own: a map of them means nothing here.
  if (platform::environment_variable(console::drive_map_variable)) {
    std::fprintf(stderr,
                 "zurora: %s is not used on Windows, where the drive letters are the system's own; "
                 "unset it\n",
                 console::drive_map_variable);
    return 1;
  }
  if (const std::string fault = platform::console_choice_fault(); !fault.empty()) {
    std::fprintf(stderr, "zurora: %s\n", fault.c_str());
    return 1;
  }
  platform::control::install();
  // Stays 0 when Terminated or OutputClosed cuts the run short, as the assignment below is then
  // never reached. OutputClosed has no base class, so the std::exception handler would not catch
  // it.
  int status = 0;
  try {
    status = run_program();
  } catch (const console::Terminated&) {
  } catch (const platform::OutputClosed&) {
  } catch (const std::exception& error) {
    // Not a failure the system knows: the console is restored by now.
    std::fprintf(stderr, "zurora: internal error: %s\n", error.what());
    status = 1;
  }
  // Reached after a normal return and after each exception caught above, when run_program()'s
  // objects are already destroyed. The early returns come before install() and so skip this call.
  platform::control::ended();
  return status;
}
