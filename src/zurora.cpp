// Start-up and wiring: the Linux side of each port, chosen by whether
// standard input and output are a terminal, and the program run on them.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/drive_map.h"
#include "menu/arguments.h"
#include "menu/command_loop.h"
#include "posix/bundled_programs.h"
#include "posix/printer_device.h"
#include "posix/signals.h"
#include "posix/spawn_interpreter.h"
#include "posix/stream_io.h"
#include "posix/system_clocks.h"
#include "posix/terminal_display.h"
#include "posix/terminal_keyboard.h"
#include "posix/terminal_writer.h"
#include "posix/terminfo_profile.h"
#include "posix/tty.h"
#include "program/program.h"
#include "terminal/terminal_profile.h"

namespace {

// A standard descriptor closed at start would be taken by the next one the
// program opens (its wake-up pipe, a log) and read or written as input,
// output or errors. Each closed one is /dev/null instead, so that closed
// input is input at its end and closed output goes nowhere.
void open_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as those below it are open.
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) close(null);
  }
}

// The stop action for as long as what it acts on lives.
class StopAction {
 public:
  explicit StopAction(std::function<void()> action) { console::set_stop_action(std::move(action)); }
  ~StopAction() { console::set_stop_action({}); }
  StopAction(const StopAction&) = delete;
  StopAction& operator=(const StopAction&) = delete;
};

constexpr std::string_view usage =
    "Usage: zurora [--help | --version]\n"
    "\n"
    "The sysop's log menu of a dial-up bulletin board: view, print and erase\n"
    "the board's logs from one 80x25 menu. Start it in the board's working\n"
    "directory, in a terminal of at least 80 columns by 25 rows. Other\n"
    "arguments are ignored.\n"
    "\n"
    "Settings, from the environment:\n"
    "  ZURORA_PRINTER  the printer: a device (by default /dev/lp0), a file that\n"
    "                  exists (each print is added to its end), or cups:QUEUE\n"
    "                  (cups: alone for the spooler's default destination)\n"
    "  ZURORA_DRIVES   the drive map, as in C=/srv/bbs,D=/mnt/mail\n"
    "  ZURORA_CHARSET  cp437 for a terminal that shows code page 437\n"
    "  COMSPEC         another command interpreter, run as COMSPEC /C <line>\n"
    "  TERM            the terminal's type\n"
    "\n"
    "See man zurora.\n";

int run_program(terminal::Charset charset) {
  const bool input_is_terminal = isatty(STDIN_FILENO) == 1;
  const bool output_is_terminal = isatty(STDOUT_FILENO) == 1;
  // What the terminal can do is settled before anything is sent to it, so
  // a terminal that cannot show the screen is left exactly as it was.
  std::optional<terminal::TerminalProfile> profile;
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
  if (output_is_terminal)
    writer = std::make_unique<platform::TerminalWriter>(STDOUT_FILENO, clocks);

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
  platform::TerminalDisplay* shown = nullptr;
  if (output_is_terminal) {
    // The key waits send what the writer holds, and hand it the answers to
    // its questions, from the display's first bytes on.
    if (terminal_keyboard) terminal_keyboard->set_output(writer.get());
    auto d =
        std::make_unique<platform::TerminalDisplay>(*profile, *tty, *writer, terminal_keyboard);
    shown = d.get();
    if (terminal_keyboard) {
      terminal_keyboard->on_resize = [shown] { shown->repaint(); };
      terminal_keyboard->on_continue = [shown] { shown->resume(); };
    }
    display = std::move(d);
  } else {
    display = std::make_unique<platform::StreamDisplay>(STDOUT_FILENO);
  }
  // A stop from outside, wherever the program is: the terminal as at the
  // end while stopped, taken back on the continue.
  platform::TtyMode* line = tty.get();
  const StopAction stop([shown, line, input_is_terminal] {
    if (shown)
      shown->suspend();
    else if (line)
      line->cooked();
    raise(SIGSTOP);
    platform::signals::take_continue();  // this stop's own continue
    if (shown)
      shown->resume();
    else if (line && input_is_terminal)
      line->raw();
  });

  std::unique_ptr<platform::PrinterChannel> printer = platform::make_printer();
  platform::SpawnInterpreter interpreter(platform::bundled_interpreter_path());
  interpreter.set_printer(printer.get());
  interpreter.set_busy_wait(terminal_keyboard);
  console::Console console(*display, *keyboard, clocks);
  program::Program program(console, interpreter, *printer);
  return menu::run(program);
}

}  // namespace

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
  if (const std::optional<int> status = menu::answer_arguments({argv + 1, argv + argc}, usage))
    return *status;
  // A setting that cannot be meant stops the start, before the screen is
  // taken: one line for each.
  const terminal::CharsetSetting charset = terminal::charset_from_environment();
  bool refused = false;
  for (const std::string& fault : {console::drive_map_from_environment(), charset.fault}) {
    if (fault.empty()) continue;
    std::fprintf(stderr, "zurora: %s\n", fault.c_str());
    refused = true;
  }
  if (refused) return 1;
  platform::signals::install();
  try {
    return run_program(charset.charset);
  } catch (const console::Terminated&) {
  } catch (const platform::OutputClosed&) {
  } catch (const std::exception& error) {
    // Not a failure the system knows: the terminal is restored by now.
    std::fprintf(stderr, "zurora: internal error: %s\n", error.what());
    return 1;
  }
  return 0;
}
