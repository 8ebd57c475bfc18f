// The terminal profile on Linux: the terminfo entry TERM names, or one of
// the fixed tables (terminal/terminal_profile.h).
#pragma once

#include <optional>
#include <string>

#include "terminal/terminal_profile.h"

namespace platform {

// The entry named `entry` in the terminfo database; nullopt when there is none.
std::optional<terminal::TerminalProfile> terminfo_profile(const std::string& entry, terminal::Charset charset);

struct ProfileChoice {
  std::optional<terminal::TerminalProfile> profile;
  // Set when the terminal cannot show the screen at all: one line that
  // names the capability it lacks.
  std::string refusal;
};

// The profile for a terminal: `term_variable` is TERM's value (nullptr when unset).
ProfileChoice choose_profile(const char* term_variable, terminal::Charset charset);

}  // namespace platform
