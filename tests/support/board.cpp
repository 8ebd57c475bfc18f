/*
 * Sets up and tears down the surroundings of a scenario test: a scratch working directory,
 * environment variables, the drive map and the run of the menu loop. The guard objects change
 * state shared by the whole process in their constructors and put it back in their destructors, so
 * their lifetimes must nest. File helpers build paths from the stored scratch path, not from the
 * current directory.
 */
#include "support/board.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "menu/command_loop.h"

namespace fs = std::filesystem;

namespace support {

ScratchDir::ScratchDir() {
  previous_ = fs::current_path().string();
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("zurora-board-" + std::to_string(random()));
    // create_directory returns false when the name is already there, so a collision draws a new
    // number; the 101st failure in a row throws.
    if (fs::create_directory(candidate)) {
      path_ = candidate.string();
      break;
    }
    if (attempt == 100) throw std::runtime_error("no scratch directory could be made");
  }
  fs::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  // Leaves the directory before deleting it, since some systems refuse to remove a current
  // directory. The error_code overloads keep file system failures from throwing out of the
  // destructor.
  fs::current_path(previous_, error);
  // Read-only entries must not keep the scratch directory alive.
  for (auto it = fs::recursive_directory_iterator(path_, error); it != fs::recursive_directory_iterator();
       it.increment(error))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

void ScratchDir::write(const std::string& name, std::string_view content) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

bool ScratchDir::exists(const std::string& name) const {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link still counts as existing.
  return fs::symlink_status(path_ + "/" + name, error).type() != fs::file_type::not_found && !error;
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string ScratchDir::listing() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& name : names) out += name + "\n";
  return out;
}

void ScratchDir::copy_demo() const {
  for (const auto& entry : fs::directory_iterator(std::string(ZURORA_SOURCE_DIR) + "/demo"))
    fs::copy_file(entry.path(), fs::path(path_) / entry.path().filename(), fs::copy_options::overwrite_existing);
}

bool ScratchDir::wait_for(const std::string& name, std::chrono::milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  // The name is checked before the clock, so a zero limit still gets one look. Existence is all it
  // proves: the writer may not have finished.
  while (!exists(name)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // Copied into a string before set_env, because changing the environment can invalidate getenv's
  // pointer. An unset variable leaves previous_ empty, and the destructor then removes it.
  if (const char* old = std::getenv(name)) previous_ = old;
  set_env(name, value);
}

ScopedEnv::~ScopedEnv() { set_env(name_.c_str(), previous_); }

ScopedDriveMap::ScopedDriveMap(std::string_view value) {
  const console::DriveMap::Parsed parsed = console::DriveMap::parse(value);
  if (!parsed.fault.empty()) throw std::runtime_error(parsed.fault);
  console::set_drive_map(parsed.map);
}

// Goes back to a default-built map, not to the one in force before, so an inner guard also ends an
// outer one's map.
ScopedDriveMap::~ScopedDriveMap() { console::set_drive_map(console::DriveMap()); }

void Scenario::use_printer(const std::string& path) { printer_path_ = path; }

int Scenario::run() { return menu::run(program()); }

}  // namespace support
