// zurora-cmd: the small command interpreter bundled with zurora. It runs the
// one command line it is given after "/C" (command_line.h) and knows just
// what the program hands it: CLS, and COPY of a file to the printer.
// Messages are in the DOS style; it never asks a question or waits for
// input. Exit status 0 on success, 2 when a copy stopped because the
// printer failed (the program then knows the print is not whole), 1
// otherwise. File names follow the program's own name rules, on the
// program's own file system side.
//
// The copy goes through the printer channel the program hands down, so
// that it follows the heading on a printer that allows one open at a time,
// or in the same spooler job; run by itself, it opens ZURORA_PRINTER, and a
// spooler queue gets the copy as a job of its own. What differs by
// platform is in cmd_host.h.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/cmd_host.h"
#include "cmd/command_line.h"
#include "console/dos_name.h"
#include "console/failure.h"
#include "console/host_files.h"
#include "console/ports.h"

namespace {

namespace code = console::code;
using cmd::upper;

int say(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

std::string printer_message(int failure_code, const std::string& device) {
  const char* reason = "General failure";
  switch (failure_code) {
    case code::device_timeout: reason = "Not ready"; break;
    case code::device_fault: reason = "Write fault"; break;
    case code::out_of_paper: reason = "Out of paper"; break;
    case code::device_unavailable: reason = "Device unavailable"; break;
    default: break;
  }
  return std::string(reason) + " error writing device " + device;
}

std::string source_message(int failure_code, const std::string& name) {
  switch (failure_code) {
    case code::device_unavailable: return "Invalid drive - " + name;
    case code::bad_file_name: return "Invalid file name - " + name;
    case code::permission_denied:
    case code::path_file_access_error: return "Access denied - " + name;
    default: return "File not found - " + name;
  }
}

// The file being copied, closed on every way out.
class Source {
 public:
  explicit Source(const std::string& given)
      : opened_(console::host::open_for_reading(console::host_path(given))) {}
  ~Source() { console::host::close(opened_.handle); }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  std::size_t read(unsigned char* buffer, std::size_t size) {
    return console::host::read(opened_.handle, buffer, size);
  }

 private:
  console::host::Opened opened_;
};

int copy(const cmd::Command& command) {
  const std::string name = upper(command.source);
  std::unique_ptr<Source> source;
  try {
    // Only a plain file is copied: a device or a directory is no log.
    source = std::make_unique<Source>(command.source);
  } catch (const console::Failure& failure) {
    return say(source_message(failure.code(), name));
  }
  try {
    auto printer = cmd::host::open_printer();
    unsigned char buffer[4096];
    for (;;) {
      std::size_t got = 0;
      try {
        got = source->read(buffer, sizeof buffer);
      } catch (const console::Failure&) {
        return say("Read fault error reading " + name);
      }
      if (got == 0) break;
      printer->write(std::string_view(reinterpret_cast<const char*>(buffer), got));
    }
    printer->finish();
  } catch (const console::Failure& failure) {
    say(printer_message(failure.code(), command.device));
    return console::printer_failed_status;
  }
  std::printf("        1 file(s) copied\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::string refusal = cmd::host::start(); !refusal.empty()) return say(refusal);
  const std::vector<std::string> given = cmd::host::arguments(argc, argv);
  const cmd::Command command = cmd::parse_command_line(std::vector<std::string_view>(given.begin(), given.end()));
  switch (command.kind) {
    case cmd::Command::Kind::nothing: return 0;
    case cmd::Command::Kind::cls: cmd::host::clear_screen(); return 0;
    case cmd::Command::Kind::copy: return copy(command);
    case cmd::Command::Kind::refused: break;
  }
  return say(command.message);
}
