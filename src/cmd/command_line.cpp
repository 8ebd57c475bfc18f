/*
 * Joins the arguments after the switch into one line, cuts it at blanks and picks the command by
 * its first word. Failures come back as a refused Command with its message; source and device are
 * filled only for a copy.
 */
#include "cmd/command_line.h"

namespace cmd {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The pieces are never empty and point into the caller's line, which must outlive them.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

Command refused(std::string message) {
  Command out;
  out.kind = Command::Kind::refused;
  out.message = std::move(message);
  return out;
}

Command copy(const std::vector<std::string_view>& args) {
  for (const auto arg : args) {
    // Switches are checked before the count, so "COPY /B" reports the switch, not a missing
    // parameter.
    if (arg.front() == '/') return refused("Invalid switch - " + upper(arg));
  }
  if (args.size() < 2) return refused("Required parameter missing");
  if (args.size() > 2) return refused("Too many parameters - " + upper(args[2]));

  std::string device = upper(args[1]);
  // One colon is dropped: "lpt1:" gives "LPT1", while "PRN::" keeps one and is refused.
  if (device.back() == ':') device.pop_back();
  // Only the printer is a destination: no file is ever written here.
  if (device != "PRN" && device != "LPT1") return refused("Cannot copy to " + upper(args[1]));
  Command out;
  out.kind = Command::Kind::copy;
  out.source = std::string(args[0]);
  out.device = std::move(device);
  return out;
}

}  // namespace

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Other bytes, UTF-8 sequences included, pass unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

Command parse_command_line(const std::vector<std::string_view>& args) {
  if (args.empty() || upper(args.front()) != "/C") return refused("Usage: zurora-cmd /C <command line>");
  std::string line;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Argument boundaries are lost here: a file name with a space becomes two words.
    if (i > 1) line += ' ';
    line += args[i];
  }
  std::vector<std::string_view> parts = words(line);
  if (parts.empty()) return {};
  const std::string command = upper(parts.front());
  parts.erase(parts.begin());
  if (command == "CLS") return {Command::Kind::cls, {}, {}, {}};
  if (command == "COPY") return copy(parts);
  return refused("Bad command or file name");
}

}  // namespace cmd
