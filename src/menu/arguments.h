// The program's command line. Only --help and --version mean anything:
// each is answered on standard output before anything else happens, and
// the program ends. Every other argument is ignored, as a board may start
// the program with its node number or the like.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace menu {

// "zurora 1.06" and a line end: the version the menu shows.
std::string_view version_line();

// For --help, `usage` written out; for --version, the version line. The
// exit status then (0, or 1 when standard output would not take it);
// nullopt when the program is to run.
std::optional<int> answer_arguments(std::span<char* const> arguments, std::string_view usage);

}  // namespace menu
