// The spine of the program: start-up, the menu keys and their commands, the
// one way back to the menu, and the one place where failures are caught.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "program/program.h"

namespace menu {

struct MenuCommand {
  std::string_view key;  // compared with poll_key's text exactly
  const char* name;
  std::function<program::Next(program::Program&)> run;
};

// The twenty menu keys, lower and upper case of each command.
std::span<const MenuCommand> menu_commands();

void return_to_menu(program::Program& program);
// Runs the program to its end; the exit status, 0 in every case.
int run(program::Program& program);

}  // namespace menu
