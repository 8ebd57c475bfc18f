// The prompt's line editor: one key (or one group of typed bytes) at a time
// against the edit line. Every key that moves the edit position, and Ctrl-End,
// Esc, Ctrl-Enter and Enter, switch insert mode off.
#include "console/line_editor.h"

#include <algorithm>
#include <cassert>

namespace console {
namespace {

// ASCII letters and digits alone make a word. Bytes from 128 up, "_" and "'" divide words, so
// "don't" counts as two.
bool is_word_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

EditResult beep() {
  EditResult result;
  result.beep = true;
  return result;
}

// Control bytes that the editor acts on or that type themselves; the rest
// (Ctrl-G, Ctrl-L, 30, 31) beep.
namespace ctrl {
constexpr std::uint8_t word_left = 2;    // Ctrl-B
constexpr std::uint8_t brk = 3;          // Ctrl-C
constexpr std::uint8_t delete_end = 5;   // Ctrl-E
constexpr std::uint8_t word_right = 6;   // Ctrl-F
constexpr std::uint8_t backspace = 8;    // Ctrl-H
constexpr std::uint8_t tab = 9;          // Ctrl-I
constexpr std::uint8_t ctrl_enter = 10;  // Ctrl-J
constexpr std::uint8_t home = 11;        // Ctrl-K
constexpr std::uint8_t enter = 13;       // Ctrl-M
constexpr std::uint8_t end = 14;         // Ctrl-N
constexpr std::uint8_t insert = 18;      // Ctrl-R
constexpr std::uint8_t key_line = 20;    // Ctrl-T
constexpr std::uint8_t erase_line = 21;  // Ctrl-U
constexpr std::uint8_t escape = 27;
constexpr std::uint8_t right = 28;
constexpr std::uint8_t left = 29;
}  // namespace ctrl

}  // namespace

// apply asks this before its switch of control codes, so a code added to this list is typed and
// never reaches that switch.
bool LineEditor::is_typed_byte(Key key) {
  if (!key.is_character()) return false;
  const std::uint8_t b = key.code;
  if (b >= 32) return true;
  switch (b) {
    case 1: case 4: case 15: case 16: case 17: case 19:
    case 22: case 23: case 24: case 25: case 26:
      return true;
    default:
      return false;
  }
}

// All or nothing: the new length is tested before anything changes, so bytes that do not fit leave
// line, position and insert mode alone.
EditResult LineEditor::put(std::string_view bytes) {
  if (bytes.empty()) return {};
  // With 10 characters, position 8 and 4 bytes, inserting gives 14, overwriting max(10, 12) = 12.
  const std::size_t grown = insert_ ? line_.size() + bytes.size()
                                    : std::max(line_.size(), position_ + bytes.size());
  if (grown > max_length) return beep();
  // position_ must not lie past the end of the line. In the overwriting case above, the 4 bytes
  // replace the last 2 characters and the other 2 extend the line.
  if (insert_)
    line_.insert(position_, bytes);
  else
    line_.replace(position_, std::min(bytes.size(), line_.size() - position_), bytes);
  EditResult result;
  result.first_changed = position_;
  position_ += bytes.size();
  return result;
}

// The position is not checked here; callers keep it between 0 and the line's length. Insert mode
// ends even when the position stays the same, as with Left at the start.
EditResult LineEditor::move_to(std::size_t position) {
  insert_ = false;
  position_ = position;
  return {};
}

// Does not move position_: a caller that deletes to the left of it sets it first, or it could end
// up past the end of the line.
EditResult LineEditor::erase(std::size_t from, std::size_t count) {
  if (count == 0 || from >= line_.size()) return {};
  line_.erase(from, count);
  EditResult result;
  result.first_changed = from;
  return result;
}

// The group goes through put in one call, so it is taken whole or refused whole with one beep.
EditResult LineEditor::apply_group(std::string_view bytes) {
  assert(bytes.size() <= max_group);
  return put(bytes);
}

EditResult LineEditor::apply(Key key) {
  if (key.is_break()) {
    EditResult result;
    result.broken = true;
    return result;
  }
  if (is_typed_byte(key)) {
    const char byte = static_cast<char>(key.code);
    return put(std::string_view(&byte, 1));
  }

  if (key.is_character()) {
    switch (key.code) {
      case ctrl::brk: {
        EditResult result;
        result.broken = true;
        return result;
      }
      case ctrl::backspace:
        // With nothing to the left, the character at position 0 goes instead, as with Del; an
        // empty line stays as it is.
        if (position_ == 0) return erase(0, 1);
        --position_;
        return erase(position_, 1);
      case ctrl::tab: {
        // Fills up to the next multiple of 8: position 5 gets 3 blanks, position 8 gets 8. Outside
        // insert mode they overwrite what is there.
        const std::size_t blanks = 8 - position_ % 8;
        return put(std::string(blanks, ' '));
      }
      case ctrl::ctrl_enter:
        insert_ = false;
        return {};
      case ctrl::enter: {
        insert_ = false;
        EditResult result;
        result.enter = true;
        return result;
      }
      case ctrl::insert:
        insert_ = !insert_;
        return {};
      case ctrl::key_line:
        function_keys_ = !function_keys_;
        return {};
      case ctrl::delete_end:
        insert_ = false;
        // At the end of the line the count is 0 and erase reports no change.
        return erase(position_, line_.size() - position_);
      case ctrl::erase_line:
      case ctrl::escape:
        insert_ = false;
        position_ = 0;
        return erase(0, line_.size());
      case ctrl::home: return move_to(0);
      case ctrl::end: return move_to(line_.size());
      case ctrl::left: return move_to(position_ > 0 ? position_ - 1 : 0);
      case ctrl::right:
        if (position_ < line_.size()) return move_to(position_ + 1);
        // At the end of the line, Right types a blank to move on, which beeps once the line is
        // full.
        insert_ = false;
        return put(" ");
      case ctrl::word_left: {
        // First over the separators to the left, then over the word: in "one two", position 7 goes
        // to 4, and 4 goes to 0.
        std::size_t p = position_;
        while (p > 0 && !is_word_byte(line_[p - 1])) --p;
        while (p > 0 && is_word_byte(line_[p - 1])) --p;
        return move_to(p);
      }
      case ctrl::word_right: {
        // The reverse order, so it stops at the start of the next word: in "one two", 0 goes to 4,
        // and 4 goes to the end, 7.
        std::size_t p = position_;
        while (p < line_.size() && is_word_byte(line_[p])) ++p;
        while (p < line_.size() && !is_word_byte(line_[p])) ++p;
        return move_to(p);
      }
      default:
        return beep();
    }
  }

  // Only extended keys get this far, since Break and every character key have returned. Most
  // become the control byte with the same effect and pass through apply once more, which handles
  // it in the switch above.
  switch (key.code) {
    case scan::home: return apply(Key::character(ctrl::home));
    case scan::end: return apply(Key::character(ctrl::end));
    case scan::left: return apply(Key::character(ctrl::left));
    case scan::right: return apply(Key::character(ctrl::right));
    case scan::ctrl_left: return apply(Key::character(ctrl::word_left));
    case scan::ctrl_right: return apply(Key::character(ctrl::word_right));
    case scan::ctrl_end: return apply(Key::character(ctrl::delete_end));
    case scan::insert: return apply(Key::character(ctrl::insert));
    // Unlike Ctrl-End, this leaves insert mode as it is.
    case scan::del: return erase(position_, 1);
    default:
      // F1 to F10 alone do nothing; with Shift, Ctrl or Alt they beep.
      if (key.code >= scan::f1 && key.code < scan::f1 + 10) return {};
      return beep();
  }
}

}  // namespace console
