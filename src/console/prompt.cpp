// The line prompt. The edit line is shown from the cell where the prompt
// ended and runs on across rows 80 cells to a row; the Console's scroll count
// says how far the text area has moved it up since. The cell just after the
// line is always on the screen, so the cursor never waits in the
// pending-wrap state. Clock ticks are held for the whole prompt.
#include "console/prompt.h"

#include <optional>
#include <utility>

#include "console/answer.h"
#include "console/failure.h"
#include "console/line_editor.h"

namespace console {
namespace {

constexpr std::string_view redo_message = "Redo from start";

// Where each byte of the edit line is on the screen, and its redrawing.
class EchoArea {
 public:
  explicit EchoArea(Console& console)
      : console_(console),
        row_(console.screen().row()),
        column_(console.screen().column()),
        scrolls_(console.scroll_count()) {}

  void put_cursor(std::size_t index) {
    const Place place = place_of(index);
    if (place.row < 1) {
      console_.locate(1, 1);  // that part of the line has scrolled away
      return;
    }
    console_.locate(place.row > screen_rows ? screen_rows : static_cast<int>(place.row), place.column);
  }

  // Rewrites the line from byte `first` to its end and blanks the cells of a
  // line that was `old_length` bytes long and is now shorter.
  void redraw(const std::string& line, std::size_t first, std::size_t old_length) {
    std::string text = line.substr(first);
    if (old_length > line.size()) text.append(old_length - line.size(), ' ');
    std::size_t skip = 0;
    while (skip < text.size() && place_of(first + skip).row < 1) ++skip;
    if (skip < text.size()) {
      put_cursor(first + skip);
      console_.write_glyphs(std::string_view(text).substr(skip));
    }
    // A line that now fills its last row to column 80 moves the cursor on
    // to the next row at once, scrolling the text area on row 24. (A prompt
    // left on row 25, which the system never does, is not followed there.)
    while (row_ <= text_rows && place_of(line.size()).row > text_rows) {
      console_.locate(text_rows, screen_columns);
      console_.wrap_line();
    }
  }

 private:
  struct Place {
    long row;  // below 1 once scrolled off the top
    int column;
  };

  Place place_of(std::size_t index) const {
    const long offset = column_ - 1 + static_cast<long>(index);
    const long moved = static_cast<long>(console_.scroll_count() - scrolls_);
    return {row_ - moved + offset / screen_columns, static_cast<int>(offset % screen_columns) + 1};
  }

  Console& console_;
  long row_;
  int column_;
  std::uint64_t scrolls_;
};

// The cursor is hidden whenever the prompt is not waiting for a key, however
// it ends.
struct CursorHidden {
  Console& console;
  ~CursorHidden() { console.hide_cursor(); }
};

Key wait_for_key(Console& console, const LineEditor& editor) {
  console.show_cursor(editor.insert_mode() ? CursorShape::block : CursorShape::underline);
  try {
    Key key = console.wait_key();
    console.hide_cursor();
    return key;
  } catch (const InputEnded&) {
    // A keyboard that ends is the end of the session; a redirected input
    // that ends in the middle of a line is the prompt's failure.
    if (console.input_is_stream()) throw Failure(code::input_past_end);
    throw;
  }
}

// Redirected input sends line feeds after its carriage returns; they are no keys.
bool ignored(const Console& console, Key key) {
  return console.input_is_stream() && key == Key::character(10);
}

}  // namespace

std::string prompt_line(Console& console, std::string_view prompt, bool stay_on_line) {
  Console::TickHold hold(console);
  CursorHidden hidden{console};
  const bool echo = !console.output_is_stream();

  for (;;) {
    console.write_bytes(prompt);
    if (console.screen().column() > screen_columns) console.wrap_line();

    LineEditor editor;
    EchoArea area(console);
    // The key that ended a group of typed bytes, handled next.
    std::optional<Key> held;

    // The typed line as far as it goes, when the prompt is abandoned.
    auto abandon = [&] {
      if (echo)
        area.put_cursor(editor.line().size());
      else
        console.send_to_stream(editor.line());
    };

    for (;;) {
      Key key;
      try {
        key = held ? *std::exchange(held, std::nullopt) : wait_for_key(console, editor);
      } catch (const Failure&) {
        abandon();
        throw;
      }
      if (ignored(console, key)) continue;

      const std::size_t old_length = editor.line().size();
      EditResult result;
      if (LineEditor::is_typed_byte(key)) {
        // Keys typed ahead go in together and are shown once.
        std::string group(1, static_cast<char>(key.code));
        while (group.size() < LineEditor::max_group && console.key_waiting()) {
          const Key next = console.take_key();
          if (ignored(console, next)) continue;
          if (!LineEditor::is_typed_byte(next)) {
            held = next;
            break;
          }
          group += static_cast<char>(next.code);
        }
        result = editor.apply_group(group);
      } else {
        result = editor.apply(key);
      }

      if (result.beep) console.beep();
      if (result.broken) {
        console.discard_keys();
        abandon();
        throw Break{};
      }
      if (echo) {
        if (result.first_changed) area.redraw(editor.line(), *result.first_changed, old_length);
        area.put_cursor(editor.position());
      }
      if (result.enter) break;
    }

    if (echo) {
      // Enter carries the cursor along the line to its end and back.
      area.put_cursor(editor.line().size());
      area.put_cursor(editor.position());
    } else {
      console.send_to_stream(editor.line());
    }
    if (!stay_on_line) console.line_end();

    // What the answer leaves on the screen goes out with the next frame,
    // before the next wait that blocks.
    if (std::optional<std::string> answer = take_answer(editor.line())) {
      console.hide_cursor();
      return *answer;
    }
    console.line_end();
    console.write_bytes(redo_message);
    console.line_end();
  }
}

}  // namespace console
