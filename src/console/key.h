// Keys as the program reads them: a character key with its byte, or an
// extended key with its PC keyboard scan code.
#pragma once

#include <cstdint>
#include <string>

namespace console {

struct Key {
  enum class Kind : std::uint8_t { character, extended, ctrl_break };
  Kind kind = Kind::character;
  std::uint8_t code = 0;  // the byte (1-255) or the scan code

  static constexpr Key character(std::uint8_t byte) { return {Kind::character, byte}; }
  static constexpr Key extended(std::uint8_t scan) { return {Kind::extended, scan}; }
  static constexpr Key ctrl_break() { return {Kind::ctrl_break, 0}; }

  bool is_character() const { return kind == Kind::character; }
  bool is_extended() const { return kind == Kind::extended; }
  bool is_break() const { return kind == Kind::ctrl_break; }

  // The text `poll_key` gives: one byte, or 0 and the scan code.
  std::string text() const {
    if (kind == Kind::character) return std::string(1, static_cast<char>(code));
    if (kind == Kind::extended) return std::string{'\0', static_cast<char>(code)};
    return {};
  }

  friend bool operator==(const Key&, const Key&) = default;
};

// PC scan codes of the extended keys the system reports.
namespace scan {
inline constexpr std::uint8_t ctrl_2 = 3;
inline constexpr std::uint8_t shift_tab = 15;
inline constexpr std::uint8_t f1 = 59;  // F1-F10: 59-68
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t shift_f1 = 84;  // Shift-F1..F10: 84-93
inline constexpr std::uint8_t ctrl_f1 = 94;   // Ctrl-F1..F10: 94-103
inline constexpr std::uint8_t alt_f1 = 104;   // Alt-F1..F10: 104-113
inline constexpr std::uint8_t ctrl_print_screen = 114;
inline constexpr std::uint8_t ctrl_left = 115;
inline constexpr std::uint8_t ctrl_right = 116;
inline constexpr std::uint8_t ctrl_end = 117;
inline constexpr std::uint8_t ctrl_page_down = 118;
inline constexpr std::uint8_t ctrl_home = 119;
inline constexpr std::uint8_t alt_1 = 120;  // Alt-1..Alt-9, Alt-0: 120-129
inline constexpr std::uint8_t alt_minus = 130;
inline constexpr std::uint8_t alt_equals = 131;
inline constexpr std::uint8_t ctrl_page_up = 132;
// Alt with a letter: the scan code of the letter's key (Alt-Q 16 ... Alt-M 50).
std::uint8_t alt_letter(char letter);  // 'a'-'z' or 'A'-'Z'; 0 for others
}  // namespace scan

}  // namespace console
