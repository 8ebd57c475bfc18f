// What zurora-cmd is asked to do, taken from its arguments: "/C" and the
// command line after it, as one argument or several. Only what the program
// hands it is known: CLS, and COPY of one file to the printer (PRN or LPT1,
// with or without the colon). Command words are case-insensitive; the file
// name is kept as given. Pure: nothing is opened or written here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cmd {

struct Command {
  enum class Kind { nothing, cls, copy, refused };
  Kind kind = Kind::nothing;
  std::string source;   // copy: the file, as given
  std::string device;   // copy: "PRN" or "LPT1"
  std::string message;  // refused: the one line that says why, DOS-style
};

// `args`: the arguments after the program's name.
Command parse_command_line(const std::vector<std::string_view>& args);

// ASCII letters in upper case, as DOS shows names in its messages.
std::string upper(std::string_view text);

}  // namespace cmd
