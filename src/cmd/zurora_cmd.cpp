// zurora-cmd: the small command interpreter bundled with zurora. It runs the
// one command line it is given after "/C" (command_line.h) and knows just
// what the program hands it: CLS, and COPY of a file to the printer.
// Messages are in the DOS style; it never asks a question or waits for
// input. Exit status 0 on success, 1 otherwise.
//
// The copy goes through the printer channel the program hands down
// (ZURORA_PRINTER_FD), so that it follows the heading on a printer that
// allows one open at a time, or in the same spooler job; run by itself, it
// opens ZURORA_PRINTER, and a spooler queue gets the copy as a job of its
// own.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cmd/command_line.h"
#include "console/dos_name.h"
#include "console/drive_map.h"
#include "console/failure.h"
#include "posix/printer_device.h"
#include "terminal/renderer.h"
#include "posix/terminfo_profile.h"
#include "terminal/terminal_profile.h"

namespace {

namespace code = console::code;
using cmd::upper;

int say(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int cls() {
  // Piped or redirected output has no screen to clear.
  if (!isatty(STDOUT_FILENO)) return 0;
  // The screen is cleared to grey on black, the PC's own colours, the way
  // the terminal allows; one that cannot place the cursor is left alone.
  const platform::ProfileChoice choice =
      platform::choose_profile(std::getenv("TERM"), terminal::charset_from_environment());
  if (!choice.profile) return 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    size.ws_row = 25;
    size.ws_col = 80;
  }
  write_all(STDOUT_FILENO, terminal::clear_screen_bytes(*choice.profile, size.ws_row, size.ws_col));
  return 0;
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

// Opens the file to copy, or returns -1 after saying why not.
int open_source(const std::string& given) {
  const std::string name = upper(given);
  std::string path;
  try {
    path = console::host_path(given);
  } catch (const console::Failure& failure) {
    say(source_message(failure.code(), name));
    return -1;
  }
  // Non-blocking, so that a FIFO under the name cannot hang the open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    bool denied = errno == EACCES || errno == EPERM;
    say(source_message(denied ? code::path_file_access_error : code::file_not_found, name));
    return -1;
  }
  // Only a regular file is copied: a FIFO, a device or a directory is no log.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    say(source_message(code::path_file_access_error, name));
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int copy(const cmd::Command& command) {
  int source = open_source(command.source);
  if (source < 0) return 1;

  int status = 0;
  try {
    auto printer = platform::open_interpreter_printer();
    char buffer[4096];
    for (;;) {
      ssize_t n = read(source, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        status = say("Read fault error reading " + upper(command.source));
        break;
      }
      if (n == 0) break;
      printer->write_bytes(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    if (status == 0) printer->end_job();
  } catch (const console::Failure& failure) {
    status = say(printer_message(failure.code(), command.device));
  }
  close(source);
  if (status == 0) std::printf("        1 file(s) copied\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A handed pipe whose reader has gone is a printer failure to report,
  // not a reason to die without a word.
  signal(SIGPIPE, SIG_IGN);
  if (const std::string fault = console::drive_map_from_environment(); !fault.empty())
    return say("zurora-cmd: " + fault);
  const cmd::Command command = cmd::parse_command_line(std::vector<std::string_view>(argv + 1, argv + argc));
  switch (command.kind) {
    case cmd::Command::Kind::nothing: return 0;
    case cmd::Command::Kind::cls: return cls();
    case cmd::Command::Kind::copy: return copy(command);
    case cmd::Command::Kind::refused: break;
  }
  return say(command.message);
}
