#include "support/board.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "menu/command_loop.h"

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
    printer_ = std::make_unique<platform::LinuxPrinter>(printer_path_, std::chrono::milliseconds(500));
    interpreter_ = std::make_unique<platform::SpawnInterpreter>(ZURORA_CMD_PATH, output_path_);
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
