#include "support/board.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "menu/command_loop.h"
#include "posix/spooler_printer.h"

namespace {
// The tests run from a folder of their own: a job to a queue is handed to
// the zurora-spool built beside the program.
const bool spool_program_chosen = (platform::use_spool_program(ZURORA_SPOOL_PATH), true);
}  // namespace

namespace support {

ScratchDir::ScratchDir() {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) throw std::runtime_error("getcwd");
  previous_ = cwd;
  char name[] = "/tmp/zurora-board-XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
  path_ = name;
  if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir");
}

ScratchDir::~ScratchDir() {
  [[maybe_unused]] int ignored = chdir(previous_.c_str());
  std::error_code error;
  // Read-only entries must not keep the scratch directory alive.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    chmod(it->path().c_str(), 0700);
  std::filesystem::remove_all(path_, error);
}

void ScratchDir::write(const std::string& name, std::string_view content) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

bool ScratchDir::exists(const std::string& name) const {
  struct stat st {};
  return lstat((path_ + "/" + name).c_str(), &st) == 0;
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string ScratchDir::listing() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& name : names) out += name + "\n";
  return out;
}

void ScratchDir::copy_demo() const {
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZURORA_SOURCE_DIR) + "/demo"))
    std::filesystem::copy_file(entry.path(), std::filesystem::path(path_) / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
}

bool ScratchDir::wait_for(const std::string& name, std::chrono::milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!exists(name)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

PtyPrinter::PtyPrinter() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo-terminal");
  slave_path_ = ptsname(master_);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPrinter::~PtyPrinter() {
  if (master_ >= 0) close(master_);
}

std::string PtyPrinter::take() {
  std::string out;
  char buffer[4096];
  // Bytes may still be on their way through the line discipline.
  auto quiet_since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - quiet_since < std::chrono::milliseconds(50)) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      quiet_since = std::chrono::steady_clock::now();
    } else {
      usleep(2000);
    }
  }
  return out;
}

void PtyPrinter::make_exclusive() {
  const int fd = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || ioctl(fd, TIOCEXCL) != 0) throw std::runtime_error("cannot make the pseudo-terminal exclusive");
  ::close(fd);  // the flag stays with the device
  if (geteuid() == 0 && prctl(PR_CAPBSET_DROP, CAP_SYS_ADMIN, 0, 0, 0) != 0)
    throw std::runtime_error("cannot drop CAP_SYS_ADMIN");
}

void PtyPrinter::fill() {
  const int fd = ::open(slave_path_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open the pseudo-terminal");
  termios raw{};
  tcgetattr(fd, &raw);
  cfmakeraw(&raw);
  tcsetattr(fd, TCSANOW, &raw);
  // The line discipline moves bytes on to the master side by itself, so
  // the buffer is full only once it stays full for a while.
  const std::string block(4096, 'f');
  for (bool took = true; took;) {
    took = false;
    while (::write(fd, block.data(), block.size()) > 0) took = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::close(fd);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  if (const char* old = getenv(name)) previous_ = old;
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (previous_)
    setenv(name_.c_str(), previous_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedDriveMap::ScopedDriveMap(std::string_view value) {
  const console::DriveMap::Parsed parsed = console::DriveMap::parse(value);
  if (!parsed.fault.empty()) throw std::runtime_error(parsed.fault);
  console::set_drive_map(parsed.map);
}

ScopedDriveMap::~ScopedDriveMap() { console::set_drive_map(console::DriveMap()); }

Scenario::Scenario() {
  char name[] = "/tmp/zurora-interpreter-XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  output_path_ = name;
}

Scenario::~Scenario() {
  program_.reset();
  unlink(output_path_.c_str());
}

void Scenario::use_printer(const std::string& path) { printer_path_ = path; }

menu::Program& Scenario::program() {
  if (!program_) {
    printer_env_.emplace("ZURORA_PRINTER", printer_path_);
    printer_ = platform::make_printer(printer_path_, std::chrono::milliseconds(500));
    interpreter_ = std::make_unique<platform::SpawnInterpreter>(ZURORA_CMD_PATH, output_path_);
    interpreter_->set_printer(printer_.get());
    program_ = std::make_unique<menu::Program>(console, *interpreter_, *printer_);
  }
  return *program_;
}

int Scenario::run() { return menu::run(program()); }

std::string Scenario::interpreter_output() const {
  std::ifstream in(output_path_, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace support
