// Start-up and wiring: the Linux side of each port, chosen by whether
// standard input and output are a terminal, and the program run on them.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/drive_map.h"
#include "menu/command_loop.h"
#include "menu/program.h"
#include "platform/printer_device.h"
#include "platform/signals.h"
#include "platform/bundled_programs.h"
#include "platform/spawn_interpreter.h"
#include "platform/stream_io.h"
#include "platform/system_clocks.h"
#include "platform/terminal_display.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_profile.h"
#include "platform/terminal_writer.h"
#include "platform/tty.h"

namespace {

int run_program() {
  const bool input_is_terminal = isatty(STDIN_FILENO) == 1;
  const bool output_is_terminal = isatty(STDOUT_FILENO) == 1;
  const platform::Charset charset = platform::charset_from_environment();
  // What the terminal can do is settled before anything is sent to it, so
  // a terminal that cannot show the screen is left exactly as it was.
  std::optional<platform::TerminalProfile> profile;
  if (output_is_terminal) {
    platform::ProfileChoice choice = platform::choose_profile(std::getenv("TERM"), charset);
    if (!choice.profile) {
      std::fprintf(stderr, "%s\n", choice.refusal.c_str());
      return 1;
    }
    profile = std::move(choice.profile);
  }
  platform::SystemClocks clocks;

  // One set of line settings for the terminal, whichever side it is on;
  // its destructor restores them on every way out.
  std::unique_ptr<platform::TtyMode> tty;
  if (input_is_terminal || output_is_terminal)
    tty = std::make_unique<platform::TtyMode>(output_is_terminal ? STDOUT_FILENO : STDIN_FILENO);
  // What goes to the terminal, sent on by the key waits; it outlives the
  // display, whose last bytes it writes.
  std::unique_ptr<platform::TerminalWriter> writer;
  if (output_is_terminal) writer = std::make_unique<platform::TerminalWriter>(STDOUT_FILENO, clocks);

  std::unique_ptr<console::Keyboard> keyboard;
  platform::TerminalKeyboard* terminal_keyboard = nullptr;
  if (input_is_terminal) {
    auto k = std::make_unique<platform::TerminalKeyboard>(STDIN_FILENO, charset, clocks);
    terminal_keyboard = k.get();
    keyboard = std::move(k);
    tty->raw();
  } else {
    keyboard = std::make_unique<platform::StreamKeyboard>(STDIN_FILENO, clocks);
  }

  std::unique_ptr<console::Display> display;
  if (output_is_terminal) {
    auto d = std::make_unique<platform::TerminalDisplay>(*profile, *tty, *writer, terminal_keyboard);
    if (terminal_keyboard) {
      terminal_keyboard->set_output(writer.get());
      platform::TerminalDisplay* shown = d.get();
      terminal_keyboard->on_resize = [shown] { shown->repaint(); };
      terminal_keyboard->on_continue = [shown] { shown->resume(); };
      terminal_keyboard->on_stop = [shown] {
        shown->suspend();
        raise(SIGSTOP);  // SIGCONT then takes the terminal back
      };
    }
    display = std::move(d);
  } else {
    display = std::make_unique<platform::StreamDisplay>(STDOUT_FILENO);
  }

  std::unique_ptr<platform::PrinterChannel> printer = platform::make_printer();
  platform::SpawnInterpreter interpreter(platform::bundled_interpreter_path());
  interpreter.set_printer(printer.get());
  interpreter.set_busy_wait(terminal_keyboard);
  console::Console console(*display, *keyboard, clocks);
  menu::Program program(console, interpreter, *printer);
  return menu::run(program);
}

}  // namespace

int main() {
  // A map that cannot be meant stops the start, before the screen is taken.
  if (const std::string fault = console::drive_map_from_environment(); !fault.empty()) {
    std::fprintf(stderr, "zurora: %s\n", fault.c_str());
    return 1;
  }
  platform::signals::install();
  try {
    return run_program();
  } catch (const console::Terminated&) {
  } catch (const platform::OutputClosed&) {
  } catch (const std::exception& error) {
    // Not a failure the system knows: the terminal is restored by now.
    std::fprintf(stderr, "zurora: internal error: %s\n", error.what());
    return 1;
  }
  return 0;
}
