// zurora-cmd on Windows: the system's own drive letters, the console
// cleared as the program draws on it, the printer device or the job's pipe
// handed down in ZURORA_PRINTER_HANDLE.
#include "cmd/cmd_host.h"

// shellapi.h takes its types from windows.h.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>

#include "console/drive_map.h"
#include "terminal/renderer.h"
#include "terminal/terminal_profile.h"
#include "windows/console_choice.h"
#include "windows/console_output.h"
#include "windows/environment.h"
#include "windows/printer.h"
#include "windows/wide_text.h"

namespace cmd::host {

namespace {

class ChannelPrinter : public Printer {
 public:
  explicit ChannelPrinter(std::unique_ptr<platform::PrinterChannel> channel)
      : channel_(std::move(channel)) {}
  void write(std::string_view bytes) override { channel_->write_bytes(bytes); }
  void finish() override { channel_->end_job(); }

 private:
  std::unique_ptr<platform::PrinterChannel> channel_;
};

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv + (argc > 0 ? 1 : 0), argv + argc};
  std::vector<std::string> out;
  for (int i = 1; i < count; ++i) out.push_back(platform::to_utf8(wide[i]));
  LocalFree(wide);
  return out;
}

std::string start() {
  if (!platform::environment_variable(console::drive_map_variable)) return {};
  return std::string("zurora-cmd: ") + console::drive_map_variable +
         " is not used on Windows, where the drive letters are the system's own; unset it";
}

void clear_screen() {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // Redirected output has no screen to clear.
  if (!GetConsoleMode(handle, &mode)) return;
  // The console's mode, colours and cursor as they were, afterwards.
  platform::ConsoleOutput console(handle);
  int rows = 25, columns = 80;
  COORD origin{};
  console.window(rows, columns, origin);
  if (platform::wants_virtual_terminal() && console.use_virtual_terminal()) {
    console.write(terminal::clear_screen_bytes(terminal::windows_console_profile(), rows, columns));
    return;
  }
  // The window's cells blank in grey on black, the cursor on its top left.
  const HANDLE out = console.handle();
  DWORD written = 0;
  for (int row = 0; row < rows; ++row) {
    const COORD at{origin.X, static_cast<SHORT>(origin.Y + row)};
    FillConsoleOutputCharacterW(out, L' ', static_cast<DWORD>(columns), at, &written);
    FillConsoleOutputAttribute(out, 0x07, static_cast<DWORD>(columns), at, &written);
  }
  SetConsoleCursorPosition(out, origin);
}

std::unique_ptr<Printer> open_printer() {
  return std::make_unique<ChannelPrinter>(platform::open_interpreter_printer());
}

}  // namespace cmd::host
