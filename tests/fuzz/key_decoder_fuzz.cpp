// Fuzz target for the key decoder. The first byte of the input holds the
// options (bit 0: CP437 terminal, bit 1: a cursor report is expected at the
// start, the rest: the seed that splits the bytes); the remaining bytes are
// what the terminal sent.
//
// The bytes are fed twice: in pieces of random size with timeouts and
// changes of the report expectation between some of them, and again with
// each run of pieces between two such events merged into one feed. Both
// must give the same keys and replies, since only the events, never the
// split, may change what the bytes mean; the answer to the cursor style
// request, expected from the start, likewise. Every key must be one the PC
// reports, a timeout must leave nothing held, and the decoder must hold
// no more than its fixed buffer however long a sequence grows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

using console::Key;

void require(bool ok) {
  if (!ok) std::abort();
}

bool reported_extended(std::uint8_t c) {
  if (c == 3 || c == 15) return true;         // Ctrl-2, Shift-Tab
  if (c >= 16 && c <= 25) return true;        // Alt-Q .. Alt-P
  if (c >= 30 && c <= 38) return true;        // Alt-A .. Alt-L
  if (c >= 44 && c <= 50) return true;        // Alt-Z .. Alt-M
  if (c >= 59 && c <= 68) return true;        // F1-F10
  switch (c) {                                // cursor and editing keys
    case 71: case 72: case 73: case 75: case 77: case 79: case 80: case 81: case 82: case 83:
      return true;
    default: break;
  }
  if (c >= 84 && c <= 113) return true;       // F1-F10 with Shift, Ctrl, Alt
  return c >= 115 && c <= 132;                // Ctrl cursor keys, Alt digits, minus, equals
}

void check_key(const Key& k) {
  if (k.is_character()) require(k.code >= 1);
  else require(k.is_extended() && reported_extended(k.code));
}

struct Run {
  std::deque<Key> keys;
  std::vector<std::optional<console::Position>> replies;
  std::optional<int> style;
};

class Splitter {
 public:
  explicit Splitter(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t next() {
    state_ = state_ * 1103515245u + 12345u;
    return state_ >> 16;
  }

 private:
  std::uint32_t state_;
};

enum class Event { none, timeout, toggle_expect };

void apply(terminal::KeyDecoder& d, Event e, bool& expecting, Run& run) {
  if (e == Event::timeout) {
    d.timeout(run.keys);
    require(!d.holding());
  } else if (e == Event::toggle_expect) {
    run.replies.push_back(d.take_cursor_report());
    expecting = !expecting;
    if (expecting) d.expect_cursor_report();
    else d.stop_expecting();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const auto charset = (options & 1) ? terminal::Charset::cp437 : terminal::Charset::utf8;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  // The pieces and the event after each.
  struct Piece {
    std::string_view bytes;
    Event after;
  };
  std::vector<Piece> pieces;
  Splitter split(options >> 2);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t len = std::min<std::size_t>(1 + split.next() % 16, bytes.size() - pos);
    const std::uint32_t e = split.next() % 8;
    pieces.push_back({bytes.substr(pos, len),
                      e == 0 ? Event::timeout : e == 1 ? Event::toggle_expect : Event::none});
    pos += len;
  }

  Run split_run, merged_run;
  {
    terminal::KeyDecoder d(charset);
    d.expect_cursor_style();
    bool expecting = (options & 2) != 0;
    if (expecting) d.expect_cursor_report();
    for (const Piece& p : pieces) {
      d.feed(p.bytes, split_run.keys);
      apply(d, p.after, expecting, split_run);
    }
    split_run.replies.push_back(d.take_cursor_report());
    split_run.style = d.cursor_style();
    d.timeout(split_run.keys);
    require(!d.holding());
  }
  {
    terminal::KeyDecoder d(charset);
    d.expect_cursor_style();
    bool expecting = (options & 2) != 0;
    if (expecting) d.expect_cursor_report();
    std::string pending;
    for (const Piece& p : pieces) {
      pending += p.bytes;
      if (p.after == Event::none) continue;
      d.feed(pending, merged_run.keys);
      pending.clear();
      apply(d, p.after, expecting, merged_run);
    }
    d.feed(pending, merged_run.keys);
    merged_run.replies.push_back(d.take_cursor_report());
    merged_run.style = d.cursor_style();
    d.timeout(merged_run.keys);
    require(!d.holding());
  }

  require(split_run.keys == merged_run.keys);
  require(split_run.replies == merged_run.replies);
  require(split_run.style == merged_run.style);
  if (split_run.style) require(*split_run.style >= 0 && *split_run.style <= 6);
  for (const Key& k : split_run.keys) check_key(k);
  for (const auto& r : split_run.replies) {
    if (r) require(r->row >= 1 && r->column >= 1);
  }
  // The decoder's memory is its own size: nothing it holds grows with input.
  static_assert(sizeof(terminal::KeyDecoder) < 256);
  return 0;
}
