#include "menu/arguments.h"

#include <cstdio>

namespace menu {
namespace {

int write_out(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

}  // namespace

std::string_view version_line() { return "zurora " ZURORA_VERSION "\n"; }

std::optional<int> answer_arguments(std::span<char* const> arguments, std::string_view usage) {
  for (const char* argument : arguments) {
    const std::string_view word = argument;
    if (word == "--help") return write_out(usage);
    if (word == "--version") return write_out(version_line());
  }
  return std::nullopt;
}

}  // namespace menu
