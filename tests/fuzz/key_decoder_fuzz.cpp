// Fuzz target for the key decoder. The first byte of the input holds the
// options (bit 0: CP437 terminal, bit 1: a cursor position question is
// open at the start, the rest: the seed that splits the bytes); the
// remaining bytes are what the terminal sent.
//
// The bytes are fed twice: in pieces of random size with timeouts, new
// questions and questions given up on between some of them, and again with
// each run of pieces between two such events merged into one feed. Both
// must give the same keys and answers, since only the events, never the
// split, may change what the bytes mean.
//
// A third run puts well-formed answers to the questions asked (a status, a
// cursor position, a cursor style, a palette colour) between the pieces
// wherever the decoder
// holds nothing: it must give the same keys as the run without them, and
// each answer once, to its own question, in order. Every key must be one
// the PC reports, a timeout must leave nothing held, and the decoder must
// hold no more than its fixed buffer however long a sequence grows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

using console::Key;
using terminal::Answer;
using terminal::AnswerKind;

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

bool same(const Answer& a, const Answer& b) {
  return a.kind == b.kind && a.question == b.question && a.values == b.values;
}

struct Run {
  std::deque<Key> keys;
  std::deque<Answer> answers;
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

enum class Event { none, timeout, ask, give_up };

// What a piece's event does; the questions asked so far, oldest first.
void apply(terminal::KeyDecoder& d, Event e, std::uint32_t arg, std::vector<std::uint32_t>& open,
           Run& run) {
  if (e == Event::timeout) {
    d.timeout(run.keys);
    require(!d.holding());
  } else if (e == Event::ask) {
    const auto kind = static_cast<AnswerKind>(arg % 4);
    if (kind == AnswerKind::cursor_position && arg & 4)
      open.push_back(d.expect(kind, console::Position{static_cast<int>(arg >> 3 & 31), 5}));
    else
      open.push_back(d.expect(kind));
  } else if (e == Event::give_up && !open.empty()) {
    d.give_up(open[arg % open.size()]);
  }
}

// An answer to the oldest open question of a kind, well formed.
std::string answer_bytes(AnswerKind kind, std::uint32_t arg) {
  switch (kind) {
    case AnswerKind::status:
      return "\x1b[0n";
    case AnswerKind::cursor_position:
      return "\x1b[" + std::to_string(2 + arg % 23) + ";" + std::to_string(1 + arg % 80) + "R";
    case AnswerKind::cursor_style:
      return "\x1bP1$r" + std::to_string(arg % 7) + " q\x1b\\";
    case AnswerKind::palette_colour: {
      // One to four hex digits a part, ended by ST or BEL.
      static constexpr char hex[] = "0123456789abcdef";
      std::string rgb = "\x1b]4;9;rgb:";
      for (int part = 0; part < 3; ++part) {
        if (part > 0) rgb += '/';
        for (std::uint32_t d = 0; d <= (arg >> (2 * part) & 3); ++d)
          rgb += hex[(arg >> (d + part)) & 15];
      }
      return rgb + (arg & 64 ? "\a" : "\x1b\\");
    }
  }
  return {};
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
    std::uint32_t arg;
  };
  std::vector<Piece> pieces;
  Splitter split(options >> 2);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t len = std::min<std::size_t>(1 + split.next() % 16, bytes.size() - pos);
    const std::uint32_t e = split.next() % 10;
    const Event event = e == 0   ? Event::timeout
                        : e == 1 ? Event::ask
                        : e == 2 ? Event::give_up
                                 : Event::none;
    pieces.push_back({bytes.substr(pos, len), event, split.next()});
    pos += len;
  }
  auto start = [&](terminal::KeyDecoder& d, std::vector<std::uint32_t>& open) {
    if (options & 2) open.push_back(d.expect(AnswerKind::cursor_position));
  };

  Run split_run, merged_run;
  {
    terminal::KeyDecoder d(charset);
    std::vector<std::uint32_t> open;
    start(d, open);
    for (const Piece& p : pieces) {
      d.feed(p.bytes, split_run.keys, split_run.answers);
      apply(d, p.after, p.arg, open, split_run);
    }
    d.timeout(split_run.keys);
    require(!d.holding());
  }
  {
    terminal::KeyDecoder d(charset);
    std::vector<std::uint32_t> open;
    start(d, open);
    std::string pending;
    for (const Piece& p : pieces) {
      pending += p.bytes;
      if (p.after == Event::none) continue;
      d.feed(pending, merged_run.keys, merged_run.answers);
      pending.clear();
      apply(d, p.after, p.arg, open, merged_run);
    }
    d.feed(pending, merged_run.keys, merged_run.answers);
    d.timeout(merged_run.keys);
    require(!d.holding());
  }
  require(split_run.keys == merged_run.keys);
  require(split_run.answers.size() == merged_run.answers.size());
  for (std::size_t i = 0; i < split_run.answers.size(); ++i)
    require(same(split_run.answers[i], merged_run.answers[i]));
  for (const Key& k : split_run.keys) check_key(k);
  for (const Answer& a : split_run.answers) {
    if (a.kind == AnswerKind::cursor_position) require(a.values[0] >= 1 && a.values[1] >= 1);
    if (a.kind == AnswerKind::cursor_style) require(a.values[0] >= -1 && a.values[0] <= 6);
    if (a.kind == AnswerKind::palette_colour)
      for (int v : a.values) require(v >= 0 && v <= 65535);
  }

  // Answers between the keys, where nothing is held: the same keys, and
  // each answer to its own question. They are of the kinds no key's bytes
  // can be (a status, a style, a colour), so the run without them tells
  // the keys.
  {
    Run plain, answered;
    terminal::KeyDecoder alone(charset), with(charset);
    std::vector<std::uint32_t> wanted;
    for (const Piece& p : pieces) {
      alone.feed(p.bytes, plain.keys, plain.answers);
      with.feed(p.bytes, answered.keys, answered.answers);
      if (p.after != Event::ask || alone.holding() || with.holding()) continue;
      // A status, a style or a colour: no bytes of a key are ever one of them.
      const AnswerKind kind = p.arg % 3 == 0   ? AnswerKind::status
                              : p.arg % 3 == 1 ? AnswerKind::cursor_style
                                               : AnswerKind::palette_colour;
      if (with.awaiting(kind)) continue;
      wanted.push_back(with.expect(kind));
      with.feed(answer_bytes(kind, p.arg), answered.keys, answered.answers);
      require(!with.holding());
    }
    alone.timeout(plain.keys);
    with.timeout(answered.keys);
    require(plain.keys == answered.keys);
    // Each question put in is answered at once, by its own answer, in order.
    std::vector<std::uint32_t> got;
    for (const Answer& a : answered.answers) got.push_back(a.question);
    require(std::is_sorted(got.begin(), got.end()));
    require(std::adjacent_find(got.begin(), got.end()) == got.end());
    require(got.size() == wanted.size());
    require(!with.awaiting());
  }
  // The decoder's memory is its own size: nothing it holds grows with input.
  static_assert(sizeof(terminal::KeyDecoder) < 256);
  return 0;
}
