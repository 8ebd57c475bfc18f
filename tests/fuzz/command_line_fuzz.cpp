// Fuzz target for zurora-cmd's command line: the input split at NUL bytes
// is the argument list (argv holds no NUL). Whatever it holds, the parse
// must hold to its rules: a copy names one file (no blank in it, no switch)
// and the printer; a refusal says why; command words count in any case;
// and the line as one argument or as several is the same command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/command_line.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

bool same(const cmd::Command& a, const cmd::Command& b) {
  return a.kind == b.kind && a.source == b.source && a.device == b.device && a.message == b.message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  if (!bytes.empty()) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = bytes.find('\0', start);
      args.push_back(bytes.substr(start, end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }

  const cmd::Command command = cmd::parse_command_line(args);
  switch (command.kind) {
    case cmd::Command::Kind::copy:
      require(!command.source.empty() && command.source.front() != '/');
      require(command.source.find_first_of(" \t") == std::string::npos);
      require(command.device == "PRN" || command.device == "LPT1");
      require(command.message.empty());
      break;
    case cmd::Command::Kind::refused:
      require(!command.message.empty());
      break;
    case cmd::Command::Kind::nothing:
    case cmd::Command::Kind::cls:
      require(command.source.empty() && command.device.empty() && command.message.empty());
      break;
  }

  // Command words, switches and devices count in any case; the file name
  // is kept as given.
  std::vector<std::string> upper;
  for (const auto arg : args) upper.push_back(cmd::upper(arg));
  const cmd::Command shouted = cmd::parse_command_line(std::vector<std::string_view>(upper.begin(), upper.end()));
  require(shouted.kind == command.kind && shouted.device == command.device &&
          shouted.source == cmd::upper(command.source) && shouted.message == command.message);

  // The words after "/C" in separate arguments or in one: the same.
  if (args.size() >= 2) {
    std::string line;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (i > 1) line += ' ';
      line += args[i];
    }
    require(same(cmd::parse_command_line({args[0], line}), command));
  }
  return 0;
}
