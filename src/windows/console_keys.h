// The console's key events as the PC keys the program reads: the same keys
// the terminal's key decoder gives on Linux, from the virtual key, the
// character and the state of Shift, Ctrl and Alt, with no escape sequence
// to decode. Pure: the numbers are the console's, the header includes none
// of its own.
#pragma once

#include <cstdint>
#include <optional>

#include "console/key.h"

namespace platform {

struct ConsoleKeyEvent {
  bool down = true;
  std::uint16_t virtual_key = 0;
  std::uint16_t scan_code = 0;
  char16_t character = 0;  // UTF-16 unit, 0 for none
  std::uint32_t control_state = 0;
};

// The console's control key state bits.
namespace key_state {
inline constexpr std::uint32_t right_alt = 0x0001;
inline constexpr std::uint32_t left_alt = 0x0002;
inline constexpr std::uint32_t right_ctrl = 0x0004;
inline constexpr std::uint32_t left_ctrl = 0x0008;
inline constexpr std::uint32_t shift = 0x0010;
inline constexpr std::uint32_t enhanced = 0x0100;
}  // namespace key_state

// The key a key press gives; nullopt for a release, a key alone (Shift,
// Ctrl, Alt, Caps Lock), a key the system does not report, or a character
// code page 437 lacks.
std::optional<console::Key> key_of(const ConsoleKeyEvent& event);

}  // namespace platform
