/*
 * Finds programs installed in the running executable's own directory.
 */
#include "posix/bundled_programs.h"

#include <climits>
#include <vector>

#include <unistd.h>

namespace platform {

std::string bundled_program_path(std::string_view name) {
  std::vector<char> buffer(PATH_MAX);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path without an error, so a full buffer counts as failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::string(name);
  const std::string exe(buffer.data(), static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  if (slash == std::string::npos) return std::string(name);
  // "/opt/z/app" keeps "/opt/z/", slash included.
  return exe.substr(0, slash + 1) + std::string(name);
}

}  // namespace platform
