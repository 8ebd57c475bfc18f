#include "posix/bundled_programs.h"

#include <climits>
#include <vector>

#include <unistd.h>

// ZURORA_HELPERS_FROM_BIN: where the installed layout keeps the helper
// programs, relative to its bin/ ("../libexec/zurora"), set by the build
// from the install directories.

namespace platform {

namespace {

bool is_program(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace

std::string bundled_program_path_from(std::string_view directory, std::string_view name) {
  const std::string beside = std::string(directory) + std::string(name);
  if (is_program(beside)) return beside;
  const std::string installed =
      std::string(directory) + ZURORA_HELPERS_FROM_BIN "/" + std::string(name);
  return is_program(installed) ? installed : beside;
}

std::string bundled_program_path(std::string_view name) {
  std::vector<char> buffer(PATH_MAX);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::string(name);
  const std::string exe(buffer.data(), static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  if (slash == std::string::npos) return std::string(name);
  return bundled_program_path_from(std::string_view(exe).substr(0, slash + 1), name);
}

}  // namespace platform
