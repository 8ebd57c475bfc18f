// The scenarios' host on Windows (run under wine here): the bundled
// zurora-cmd.exe (or COMSPEC's program) started as a process, its output
// kept in a file of the test's; the printer a file whose bytes the test
// reads, NUL, a path that cannot be opened, or a spooler's queue.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/board.h"
#include "windows/printer.h"
#include "windows/process_interpreter.h"

namespace fs = std::filesystem;

namespace support {
namespace {

std::wstring wide(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// A name for a new file in the temporary folder.
std::string temporary_name(const char* prefix) {
  std::random_device random;
  return (fs::temp_directory_path() / (std::string(prefix) + std::to_string(random()))).string();
}

std::string read_from(const std::string& path, std::uint64_t offset) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The tests run on drive C:, where a board is, as its current drive (the
// build tree they start in is on Z: under wine).
const bool on_drive_c = (fs::current_path(fs::temp_directory_path()), true);

}  // namespace

bool on_windows() { return true; }

struct CapturedPrinter::Device {
  std::string path;
  std::uint64_t taken = 0;
};

CapturedPrinter::CapturedPrinter() : device_(std::make_unique<Device>()) {
  device_->path = temporary_name("zurora-printer-");
  std::ofstream(device_->path, std::ios::binary);
}

CapturedPrinter::~CapturedPrinter() {
  std::error_code error;
  fs::remove(device_->path, error);
}

const std::string& CapturedPrinter::path() const { return device_->path; }

std::string CapturedPrinter::take() {
  const std::string out = read_from(device_->path, device_->taken);
  device_->taken += out.size();
  return out;
}

void CapturedPrinter::make_exclusive() {
  throw std::logic_error("a file printer cannot be made exclusive from outside");
}

std::string working_printer() { return "NUL"; }
std::string refusing_printer() { return "C:\\zurora-no-such-folder\\printer"; }

struct HeldOpen::File {
  HANDLE handle = INVALID_HANDLE_VALUE;
};

// Open as a board node opens its log: for appending, sharing reads and
// writes but not deletion.
HeldOpen::HeldOpen(const std::string& path) : file_(std::make_unique<File>()) {
  file_->handle =
      CreateFileW(wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HeldOpen::~HeldOpen() {
  if (file_->handle != INVALID_HANDLE_VALUE) CloseHandle(file_->handle);
}

bool HeldOpen::is_open() const { return file_->handle != INVALID_HANDLE_VALUE; }

bool HeldOpen::append(std::string_view bytes) {
  DWORD written = 0;
  return WriteFile(file_->handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr) != 0 &&
         written == bytes.size();
}

bool make_fifo(const std::string&) { return false; }

bool make_unreadable(const std::string&) { return false; }

std::uint64_t file_number(const std::string& path) {
  const HANDLE file =
      CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("no file " + path);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) throw std::runtime_error("no file information for " + path);
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

void set_env(const char* name, const std::optional<std::string>& value) {
  // The process's own, which the program reads and the programs it starts
  // inherit, and the C library's copy; the value in UTF-8.
  const std::wstring wide_name = wide(name), wide_value = wide(value.value_or(""));
  SetEnvironmentVariableW(wide_name.c_str(), value ? wide_value.c_str() : nullptr);
  _wputenv_s(wide_name.c_str(), wide_value.c_str());
}

struct Scenario::Host {
  std::string output_path;
  std::unique_ptr<platform::PrinterChannel> printer;
  std::unique_ptr<platform::ProcessInterpreter> interpreter;
};

Scenario::Scenario() : host_(std::make_unique<Host>()) {
  host_->output_path = temporary_name("zurora-interpreter-");
  std::ofstream(host_->output_path, std::ios::binary);
}

Scenario::~Scenario() {
  program_.reset();
  std::error_code error;
  fs::remove(host_->output_path, error);
}

program::Program& Scenario::program() {
  if (!program_) {
    printer_env_.emplace("ZURORA_PRINTER", printer_path_);
    host_->printer = platform::make_printer(printer_path_, std::chrono::milliseconds(500));
    host_->interpreter =
        std::make_unique<platform::ProcessInterpreter>(ZURORA_CMD_PATH, host_->output_path);
    host_->interpreter->set_printer(host_->printer.get());
    program_ = std::make_unique<program::Program>(console, *host_->interpreter, *host_->printer);
  }
  return *program_;
}

std::string Scenario::interpreter_output() const { return read_from(host_->output_path, 0); }

}  // namespace support
