// The scenarios' host on Linux: the bundled zurora-cmd (or COMSPEC's
// program) started with posix_spawn, its output kept in a file of the
// test's; the printer a device (a pseudo-terminal to read, /dev/null,
// /dev/full) or a spooler's queue.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "posix/printer_device.h"
#include "posix/spawn_interpreter.h"
#include "posix/spooler_printer.h"
#include "support/board.h"
#include "support/posix/pty_printer.h"

namespace {
// The tests run from a folder of their own: a job to a queue is handed to
// the zurora-spool built beside the program.
const bool spool_program_chosen = (platform::use_spool_program(ZURORA_SPOOL_PATH), true);
}  // namespace

namespace support {

bool on_windows() { return false; }

struct CapturedPrinter::Device {
  PtyPrinter pty;
};

CapturedPrinter::CapturedPrinter() : device_(std::make_unique<Device>()) {}
// Defined here, where Device is complete, because unique_ptr must see the whole type to delete it.
CapturedPrinter::~CapturedPrinter() = default;
const std::string& CapturedPrinter::path() const { return device_->pty.path(); }
std::string CapturedPrinter::take() { return device_->pty.take(); }
void CapturedPrinter::make_exclusive() { device_->pty.make_exclusive(); }

// Linux accepts and discards what is written to /dev/null, and fails writes to /dev/full with "no
// space left on device".
std::string working_printer() { return "/dev/null"; }
std::string refusing_printer() { return "/dev/full"; }

struct HeldOpen::File {
  int fd = -1;
};

HeldOpen::HeldOpen(const std::string& path) : file_(std::make_unique<File>()) {
  // Without O_CREAT a missing file is not made: the descriptor stays -1 and is_open tells the
  // caller. O_CLOEXEC keeps programs started meanwhile from inheriting it.
  file_->fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

HeldOpen::~HeldOpen() {
  if (file_->fd >= 0) ::close(file_->fd);
}

bool HeldOpen::is_open() const { return file_->fd >= 0; }

bool HeldOpen::append(std::string_view bytes) {
  // A short write counts as failure, just as an error (-1) does.
  return ::write(file_->fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool make_fifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("cannot make a FIFO at " + path);
  return true;
}

bool make_unreadable(const std::string& path) {
  // Permission bits do not stop root from reading, so false tells the caller that the file could
  // not be made unreadable.
  if (geteuid() == 0) return false;
  if (chmod(path.c_str(), 0) != 0)
    throw std::runtime_error("cannot change the permissions of " + path);
  return true;
}

// The inode number: it stays the same when a file is rewritten in place and tells it from another
// existing file on the same file system. A symbolic link gives its target's number.
std::uint64_t file_number(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw std::runtime_error("no file " + path);
  return info.st_ino;
}

void set_env(const char* name, const std::optional<std::string>& value) {
  // No value removes the variable, which differs from setting it to an empty string.
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

// Members are destroyed in reverse order, so the interpreter goes before the printer whose raw
// pointer it was given.
struct Scenario::Host {
  std::string output_path;
  std::unique_ptr<platform::PrinterChannel> printer;
  std::unique_ptr<platform::SpawnInterpreter> interpreter;
};

Scenario::Scenario() : host_(std::make_unique<Host>()) {
  // mkstemp writes the chosen name over the X's, so this must be a writable array. It also creates
  // the file; the descriptor is closed because the path is what gets passed on.
  char name[] = "/tmp/zurora-interpreter-XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  host_->output_path = name;
}

Scenario::~Scenario() {
  // The program was built on the interpreter and printer that host_ owns, so it must end while
  // they still exist.
  program_.reset();
  unlink(host_->output_path.c_str());
}

program::Program& Scenario::program() {
  // Built at the first call, so the printer path must be set before it; later calls return the
  // same program.
  if (!program_) {
    printer_env_.emplace("ZURORA_PRINTER", printer_path_);
    host_->printer = platform::make_printer(printer_path_, std::chrono::milliseconds(500));
    host_->interpreter =
        std::make_unique<platform::SpawnInterpreter>(ZURORA_CMD_PATH, host_->output_path);
    host_->interpreter->set_printer(host_->printer.get());
    program_ = std::make_unique<program::Program>(console, *host_->interpreter, *host_->printer);
  }
  return *program_;
}

std::string Scenario::interpreter_output() const {
  // Reads the file from its start, so each call returns the whole output so far, not just what is
  // new.
  std::ifstream in(host_->output_path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace support
