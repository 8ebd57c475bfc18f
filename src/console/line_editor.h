// The line editor of the prompt, as pure state: the edit line (at most 255
// bytes), the edit position (0 = before the first byte, up to the line's
// length) and insert mode. It applies keys and reports what changed; it
// never touches the screen. Positions are byte indexes into the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/key.h"

namespace console {

struct EditResult {
  // The first byte of the line whose content changed (or that a shortened
  // line no longer holds); nullopt when the line is as it was.
  std::optional<std::size_t> first_changed;
  bool beep = false;
  bool enter = false;    // Enter: the line is finished
  bool broken = false;   // Ctrl-C or Ctrl-Break: the prompt is abandoned
};

class LineEditor {
 public:
  static constexpr std::size_t max_length = 255;
  // Waiting character keys go into the line in groups of at most this many.
  static constexpr std::size_t max_group = 16;

  const std::string& line() const { return line_; }
  std::size_t position() const { return position_; }
  bool insert_mode() const { return insert_; }
  // The function-key line of row 25 that Ctrl-T switches. No function key
  // has a text in this system, so the line shows nothing; only the switch
  // is kept.
  bool function_key_line() const { return function_keys_; }

  // A key that puts its own byte into the line.
  static bool is_typed_byte(Key key);

  EditResult apply(Key key);
  // Typed bytes (each one is_typed_byte) put in together; a group that would
  // make the line longer than max_length is refused whole, with one beep.
  EditResult apply_group(std::string_view bytes);

 private:
  // Puts `bytes` at the edit position, over the bytes there or pushed in
  // before them; refused whole (a beep) when the line would grow too long.
  EditResult put(std::string_view bytes);
  EditResult move_to(std::size_t position);
  EditResult erase(std::size_t from, std::size_t count);

  std::string line_;
  std::size_t position_ = 0;
  bool insert_ = false;
  bool function_keys_ = false;
};

}  // namespace console
