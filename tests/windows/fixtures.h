// What the Windows side's tests share: a scratch folder that is the working
// directory while it lives, its files and their contents to compare before
// and after, environment variables set for a scope, and the built programs'
// paths as Windows names them.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace wintest {

namespace fs = std::filesystem;

// A path of the build (a Unix path under wine) as Windows names it.
inline std::string windows_path(std::string path) {
  if (!path.empty() && path.front() == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ScratchFolder {
 public:
  ScratchFolder() {
    previous_ = fs::current_path();
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    path_ = fs::path(base) / ("zurora-win-" + std::to_string(GetCurrentProcessId()) + "-" +
                              std::to_string(counter()++));
    fs::create_directories(path_);
    fs::current_path(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
      SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }
  std::string str(const std::string& name = "") const { return (name.empty() ? path_ : path_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const { write_file(path_ / name, bytes); }
  std::string read(const std::string& name) const { return read_file(path_ / name); }
  bool exists(const std::string& name) const { return fs::exists(path_ / name); }
  // Every file below the folder with its contents and attributes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
      const DWORD attributes = GetFileAttributesW(entry.path().c_str());
      const std::string name = fs::relative(entry.path(), path_).string() + " [" + std::to_string(attributes) + "]";
      out[name] = entry.is_regular_file() ? read_file(entry.path()) : "<dir>";
    }
    return out;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  fs::path path_, previous_;
};

// An environment variable set (or removed, for nullopt) for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    set(value);
  }
  ~ScopedEnv() { set(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Both the process's block (which a started program gets) and the C
  // library's copy (which getenv reads).
  void set(const std::optional<std::string>& value) {
    SetEnvironmentVariableA(name_.c_str(), value ? value->c_str() : nullptr);
    _putenv_s(name_.c_str(), value ? value->c_str() : "");
  }
  std::string name_;
  std::optional<std::string> previous_;
};

inline std::string cmd_path() { return windows_path(ZURORA_CMD_PATH); }
inline std::string child_path() { return windows_path(ZURORA_TEST_CHILD_PATH); }

}  // namespace wintest
