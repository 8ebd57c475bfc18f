// Fuzzes the line editor and the answer rules: pairs of bytes are keys (a
// character key, or an extended key when the first byte is 0), and groups
// of typed bytes go in together as when keys wait in the queue.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/answer.h"
#include "console/line_editor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::LineEditor editor;
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t kind = data[i++];
    console::EditResult result;
    if (kind == 0 && i < size) {
      result = editor.apply(console::Key::extended(data[i++]));
    } else if (kind == 1 && i < size) {
      // A group of up to 16 typed bytes.
      std::string group;
      while (i < size && group.size() < console::LineEditor::max_group &&
             console::LineEditor::is_typed_byte(console::Key::character(data[i])))
        group += static_cast<char>(data[i++]);
      if (group.empty()) continue;
      result = editor.apply_group(group);
    } else {
      result = editor.apply(console::Key::character(kind));
    }
    if (editor.line().size() > console::LineEditor::max_length) std::abort();
    if (editor.position() > editor.line().size()) std::abort();
    if (result.first_changed && *result.first_changed > console::LineEditor::max_length) std::abort();
    if (result.enter || result.broken) break;
  }
  if (auto answer = console::take_answer(editor.line())) {
    // An answer never holds more than the line, never begins with a blank
    // unless quoted, and holds no comma unless quoted.
    if (answer->size() > editor.line().size()) std::abort();
  }
  return 0;
}
