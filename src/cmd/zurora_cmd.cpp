// zurora-cmd: the small command interpreter bundled with zurora. It runs the
// one command line it is given after "/C" (as one argument or several) and
// knows just what the program hands it: CLS, and COPY of a file to the
// printer (PRN: or LPT1:). Messages are in the DOS style; it never asks a
// question or waits for input. Exit status 0 on success, 1 otherwise.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/dos_name.h"
#include "console/failure.h"
#include "platform/printer_device.h"
#include "platform/renderer.h"
#include "platform/terminal_profile.h"

namespace {

namespace code = console::code;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.emplace_back(line.substr(start, i - start));
  }
  return out;
}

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
      platform::choose_profile(std::getenv("TERM"), platform::charset_from_environment());
  if (!choice.profile) return 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    size.ws_row = 25;
    size.ws_col = 80;
  }
  write_all(STDOUT_FILENO, platform::clear_screen_bytes(*choice.profile, size.ws_row, size.ws_col));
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
  std::string name = upper(given);
  std::string path;
  try {
    path = console::host_path(given);
  } catch (const console::Failure& failure) {
    say(source_message(failure.code(), name));
    return -1;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    bool denied = errno == EACCES || errno == EPERM;
    say(source_message(denied ? code::path_file_access_error : code::file_not_found, name));
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    say(source_message(code::file_not_found, name));
    return -1;
  }
  return fd;
}

int copy(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg.front() == '/') return say("Invalid switch - " + upper(arg));
  }
  if (args.size() < 2) return say("Required parameter missing");
  if (args.size() > 2) return say("Too many parameters - " + upper(args[2]));

  std::string device = upper(args[1]);
  if (device.back() == ':') device.pop_back();
  // Only the printer is a destination: no file is ever written here.
  if (device != "PRN" && device != "LPT1") return say("Cannot copy to " + upper(args[1]));

  int source = open_source(args[0]);
  if (source < 0) return 1;

  int status = 0;
  try {
    platform::LinuxPrinter printer(platform::printer_path_from_environment());
    printer.open();
    char buffer[4096];
    for (;;) {
      ssize_t n = read(source, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        status = say("Read fault error reading " + upper(args[0]));
        break;
      }
      if (n == 0) break;
      printer.write_bytes(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  } catch (const console::Failure& failure) {
    status = say(printer_message(failure.code(), device));
  }
  close(source);
  if (status == 0) std::printf("        1 file(s) copied\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || upper(argv[1]) != "/C") {
    std::fprintf(stderr, "Usage: zurora-cmd /C <command line>\n");
    return 1;
  }
  std::string line;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) line += ' ';
    line += argv[i];
  }

  auto args = words(line);
  if (args.empty()) return 0;
  std::string command = upper(args.front());
  args.erase(args.begin());
  if (command == "CLS") return cls();
  if (command == "COPY") return copy(args);
  return say("Bad command or file name");
}
