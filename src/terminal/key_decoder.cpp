// The key decoder's state machine and its table of escape sequences, grouped
// by the terminal family that sends them. A sequence names a PC key and the
// modifiers it carries; the PC scan code is chosen from those, and a key the
// PC keyboard does not report (Shift-Up, F11, Alt-Home, ...) is dropped.
#include "terminal/key_decoder.h"

#include <algorithm>

#include "console/cp437.h"

namespace terminal {
namespace {

using console::Key;
namespace scan = console::scan;

constexpr std::uint8_t esc = 0x1B;

// Modifier bits, as xterm counts them in its parameter m (m = 1 + bits).
using Mods = std::uint8_t;
constexpr Mods shift = 1, alt = 2, ctrl = 4, any_known = 7;

// A PC key and the scan code it gives alone and with each modifier; 0 where
// the PC reports no such key.
struct PcKey {
  std::uint8_t plain = 0, with_shift = 0, with_alt = 0, with_ctrl = 0;
  bool character = false;  // a character key, reported alone only
};

constexpr PcKey function_key(int n) {  // F1-F10
  const auto i = static_cast<std::uint8_t>(n - 1);
  return {static_cast<std::uint8_t>(scan::f1 + i), static_cast<std::uint8_t>(scan::shift_f1 + i),
          static_cast<std::uint8_t>(scan::alt_f1 + i), static_cast<std::uint8_t>(scan::ctrl_f1 + i)};
}
constexpr PcKey keypad(char c) { return {static_cast<std::uint8_t>(c), 0, 0, 0, true}; }

constexpr PcKey up{scan::up}, down{scan::down}, insert{scan::insert}, del{scan::del};
constexpr PcKey back_tab{scan::shift_tab};
constexpr PcKey left{scan::left, 0, 0, scan::ctrl_left};
constexpr PcKey right{scan::right, 0, 0, scan::ctrl_right};
constexpr PcKey home{scan::home, 0, 0, scan::ctrl_home};
constexpr PcKey end{scan::end, 0, 0, scan::ctrl_end};
constexpr PcKey page_up{scan::page_up, 0, 0, scan::ctrl_page_up};
constexpr PcKey page_down{scan::page_down, 0, 0, scan::ctrl_page_down};

enum class Intro : std::uint8_t { csi, ss3, linux_console };

struct Sequence {
  Intro intro;
  char final_byte;
  int number;  // the key number of CSI n ~; 0 for the lettered forms
  PcKey key;
  Mods implied = 0;  // modifiers the sequence itself stands for
};

constexpr Intro csi = Intro::csi, ss3 = Intro::ss3, linux_console = Intro::linux_console;

constexpr Sequence sequences[] = {
    // xterm: cursor keys in normal (CSI) and application (SS3) mode, F1-F4 as
    // SS3 P-S; modifiers come as CSI 1;m and a letter.
    {csi, 'A', 0, up},
    {csi, 'B', 0, down},
    {csi, 'C', 0, right},
    {csi, 'D', 0, left},
    {csi, 'H', 0, home},
    {csi, 'F', 0, end},
    {ss3, 'A', 0, up},
    {ss3, 'B', 0, down},
    {ss3, 'C', 0, right},
    {ss3, 'D', 0, left},
    {ss3, 'H', 0, home},
    {ss3, 'F', 0, end},
    {ss3, 'P', 0, function_key(1)},
    {ss3, 'Q', 0, function_key(2)},
    {ss3, 'R', 0, function_key(3)},
    {ss3, 'S', 0, function_key(4)},
    {csi, 'P', 0, function_key(1)},
    {csi, 'Q', 0, function_key(2)},
    {csi, 'R', 0, function_key(3)},
    {csi, 'S', 0, function_key(4)},
    {csi, 'Z', 0, back_tab},

    // VT220, and xterm and rxvt after it: editing and function keys as
    // CSI n ~, modifiers as CSI n;m ~. F11 and F12 (23~, 24~) are not here:
    // the PC does not report them.
    {csi, '~', 1, home},
    {csi, '~', 2, insert},
    {csi, '~', 3, del},
    {csi, '~', 4, end},
    {csi, '~', 5, page_up},
    {csi, '~', 6, page_down},
    {csi, '~', 7, home},
    {csi, '~', 8, end},
    {csi, '~', 11, function_key(1)},
    {csi, '~', 12, function_key(2)},
    {csi, '~', 13, function_key(3)},
    {csi, '~', 14, function_key(4)},
    {csi, '~', 15, function_key(5)},
    {csi, '~', 17, function_key(6)},
    {csi, '~', 18, function_key(7)},
    {csi, '~', 19, function_key(8)},
    {csi, '~', 20, function_key(9)},
    {csi, '~', 21, function_key(10)},

    // rxvt: Shift-F3 to Shift-F10 as CSI 25~ to 34~ (its Shift-F1 and
    // Shift-F2 are xterm's F11 and F12); Shift arrows as CSI a-d, Ctrl arrows
    // as SS3 a-d. Its finals ^ (Ctrl), $ (Shift) and @ (both) in place of ~
    // are read in finish_csi.
    {csi, '~', 25, function_key(3), shift},
    {csi, '~', 26, function_key(4), shift},
    {csi, '~', 28, function_key(5), shift},
    {csi, '~', 29, function_key(6), shift},
    {csi, '~', 31, function_key(7), shift},
    {csi, '~', 32, function_key(8), shift},
    {csi, '~', 33, function_key(9), shift},
    {csi, '~', 34, function_key(10), shift},
    {csi, 'a', 0, up, shift},
    {csi, 'b', 0, down, shift},
    {csi, 'c', 0, right, shift},
    {csi, 'd', 0, left, shift},
    {ss3, 'a', 0, up, ctrl},
    {ss3, 'b', 0, down, ctrl},
    {ss3, 'c', 0, right, ctrl},
    {ss3, 'd', 0, left, ctrl},

    // Linux console: F1-F5 as CSI [ A-E.
    {linux_console, 'A', 0, function_key(1)},
    {linux_console, 'B', 0, function_key(2)},
    {linux_console, 'C', 0, function_key(3)},
    {linux_console, 'D', 0, function_key(4)},
    {linux_console, 'E', 0, function_key(5)},

    // VT100 numeric keypad in application mode, which a program run from the
    // menu may leave switched on: its keys as SS3 and a letter.
    {ss3, 'M', 0, keypad('\r')},
    {ss3, 'X', 0, keypad('=')},
    {ss3, 'j', 0, keypad('*')},
    {ss3, 'k', 0, keypad('+')},
    {ss3, 'l', 0, keypad(',')},
    {ss3, 'm', 0, keypad('-')},
    {ss3, 'n', 0, keypad('.')},
    {ss3, 'o', 0, keypad('/')},
    {ss3, 'p', 0, keypad('0')},
    {ss3, 'q', 0, keypad('1')},
    {ss3, 'r', 0, keypad('2')},
    {ss3, 's', 0, keypad('3')},
    {ss3, 't', 0, keypad('4')},
    {ss3, 'u', 0, keypad('5')},
    {ss3, 'v', 0, keypad('6')},
    {ss3, 'w', 0, keypad('7')},
    {ss3, 'x', 0, keypad('8')},
    {ss3, 'y', 0, keypad('9')},
};

const Sequence* find(Intro intro, std::uint8_t final_byte, int number) {
  for (const Sequence& s : sequences) {
    if (s.intro == intro && static_cast<std::uint8_t>(s.final_byte) == final_byte &&
        s.number == number)
      return &s;
  }
  return nullptr;
}

// The key a sequence gives with these modifiers, if the PC reports it.
std::optional<Key> key_for(const Sequence* s, Mods mods) {
  if (!s) return std::nullopt;
  mods |= s->implied;
  const PcKey& k = s->key;
  std::uint8_t code = 0;
  switch (mods) {
    case 0: code = k.plain; break;
    case shift: code = k.with_shift; break;
    case alt: code = k.with_alt; break;
    case ctrl: code = k.with_ctrl; break;
    default: break;  // two or more modifiers: no PC key
  }
  if (code == 0) return std::nullopt;
  if (k.character) {
    if (mods == 0) return Key::character(code);
    return std::nullopt;
  }
  return Key::extended(code);
}

void emit(const Sequence* s, Mods mods, std::deque<Key>& out) {
  if (const std::optional<Key> key = key_for(s, mods)) out.push_back(*key);
}

// Alt with an ASCII byte: a letter, a digit, minus or equals; nullopt for
// the others, which the PC does not report.
std::optional<Key> alt_key(std::uint8_t c) {
  if (c >= '1' && c <= '9') return Key::extended(static_cast<std::uint8_t>(scan::alt_1 + (c - '1')));
  if (c == '0') return Key::extended(static_cast<std::uint8_t>(scan::alt_1 + 9));
  if (c == '-') return Key::extended(scan::alt_minus);
  if (c == '=') return Key::extended(scan::alt_equals);
  if (const std::uint8_t code = scan::alt_letter(static_cast<char>(c))) return Key::extended(code);
  return std::nullopt;
}

// xterm's 8-bit meta form of Alt: the byte with its top bit set.
void meta(std::uint8_t byte, std::deque<Key>& out) {
  if (auto key = alt_key(static_cast<std::uint8_t>(byte - 0x80))) out.push_back(*key);
}

// The numbers of a CSI or SS3 sequence. 0 stands for an absent number,
// which means the default.
struct Params {
  static constexpr std::size_t max = 4;
  std::array<int, max> value{};
  std::size_t count = 0;
  std::uint8_t marker = 0;  // a private marker < = > ? before them, or 0
  bool valid = true;        // false: sub-parameters, intermediates, too many
};

Params parse(const std::uint8_t* bytes, std::size_t size) {
  Params p;
  std::size_t i = 0;
  if (size > 0 && bytes[0] >= 0x3C && bytes[0] <= 0x3F) p.marker = bytes[i++];
  if (i == size) return p;
  p.count = 1;
  for (; i < size; ++i) {
    const std::uint8_t b = bytes[i];
    if (b >= '0' && b <= '9') {
      int& v = p.value[p.count - 1];
      if (v < 100000) v = v * 10 + (b - '0');  // saturates: no key has such a number
    } else if (b == ';' && p.count < Params::max) {
      ++p.count;
    } else {
      p.valid = false;
      return p;
    }
  }
  return p;
}

// Modifiers from xterm's parameter m; nullopt for Meta and the rest, which
// the PC has not.
std::optional<Mods> modifiers(int m) {
  if (m == 0) return Mods{0};
  const int bits = m - 1;
  if (bits & ~any_known) return std::nullopt;
  return static_cast<Mods>(bits);
}

// The answers terminals give, as data. Those that come as CSI sequences,
// by their final byte and how many numbers they carry (no private marker);
// `may_be_key`: the same bytes are a key where no question awaits them.
struct CsiAnswerForm {
  AnswerKind kind;
  char final_byte;
  std::size_t least, most;
  bool may_be_key;
};

constexpr CsiAnswerForm csi_answer_forms[] = {
    {AnswerKind::status, 'n', 0, 1, false},          // CSI 0 n
    {AnswerKind::cursor_position, 'R', 2, 2, true},  // CSI row ; column R, like a modified F3
};

// Those that come as strings, by the string's introducer and what its text
// says; `read` is false for a text that is not this answer.
struct StringAnswerForm {
  AnswerKind kind;
  std::uint8_t intro;
  bool (*read)(std::string_view text, std::array<int, 3>& values);
};

// DECRPSS for DECSCUSR: 1 $ r n SP q, or 0 $ r from a terminal that has no
// style to give. Any other $ r answers the request too, with nothing of use.
bool read_cursor_style(std::string_view text, std::array<int, 3>& values) {
  if (text.size() < 3 || text.substr(1, 2) != "$r" || (text[0] != '0' && text[0] != '1'))
    return false;
  const std::string_view style = text.substr(3);
  const bool given = text[0] == '1' && style.size() == 3 && style[0] >= '0' && style[0] <= '6' &&
                     style.substr(1) == " q";
  values = {given ? style[0] - '0' : -1, 0};
  return true;
}

// A colour of the palette in X11's form, 1 to 4 hex digits a part, each
// part scaled to 0-65535.
bool read_rgb(std::string_view text, std::array<int, 3>& values) {
  if (!text.starts_with("rgb:")) return false;
  text.remove_prefix(4);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::size_t digits = std::min(text.find('/'), text.size());
    if (digits == 0 || digits > 4 || (i + 1 < values.size()) != (digits < text.size()))
      return false;
    int value = 0;
    for (const char c : text.substr(0, digits)) {
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    const std::int64_t most = (std::int64_t{1} << (4 * digits)) - 1;
    values[i] = static_cast<int>(value * std::int64_t{65535} / most);
    text.remove_prefix(std::min(digits + 1, text.size()));
  }
  return true;
}

// The palette's colour 9, the bright red the question asks for.
bool read_palette_colour(std::string_view text, std::array<int, 3>& values) {
  return text.starts_with("4;9;") && read_rgb(text.substr(4), values);
}

constexpr StringAnswerForm string_answer_forms[] = {
    {AnswerKind::cursor_style, 'P', read_cursor_style},
    {AnswerKind::palette_colour, ']', read_palette_colour},
};

}  // namespace

KeyDecoder::KeyDecoder(Charset charset) : charset_(charset) {}

void KeyDecoder::feed(std::string_view bytes, std::deque<Key>& keys, std::deque<Answer>& answers) {
  answers_ = &answers;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // A byte is taken again at most twice: each retry leaves a state that
    // takes it for good.
    while (!step(byte, keys)) {
    }
  }
  answers_ = nullptr;
}

void KeyDecoder::feed(std::string_view bytes, std::deque<Key>& keys) {
  std::deque<Answer> dropped;
  feed(bytes, keys, dropped);
}

void KeyDecoder::timeout(std::deque<Key>& out) {
  switch (state_) {
    case State::ground: break;
    case State::escape: out.push_back(Key::character(esc)); break;
    case State::escape_escape:
      out.push_back(Key::character(esc));
      out.push_back(Key::character(esc));
      break;
    case State::ss3:
      // ESC O with nothing after it is Alt-O typed.
      if (held_size_ == 0 && !overflow_) {
        if (escape_first_) out.push_back(Key::character(esc));
        out.push_back(*alt_key('O'));
      } else {
        not_a_key(out);
      }
      break;
    case State::csi:
    case State::linux_function:
    case State::mouse:
      not_a_key(out);
      break;
    case State::escape_p:
      out.push_back(*alt_key('P'));
      break;
    case State::escape_x:
      out.push_back(*alt_key('X'));
      break;
    case State::string:
    case State::string_escape: break;
    case State::utf8:
      if (utf8_taken_ == 0 && !utf8_alt_) meta(utf8_lead_, out);
      break;
  }
  reset();
}

std::chrono::milliseconds KeyDecoder::patience() const {
  switch (state_) {
    case State::csi:
    case State::linux_function:
    case State::mouse:
    case State::string:
    case State::string_escape:
      return sequence_limit;
    // A device control string may be the answer to the style request.
    case State::escape_p:
      return awaiting(AnswerKind::cursor_style) ? sequence_limit : escape_delay;
    default:
      return escape_delay;
  }
}

std::uint32_t KeyDecoder::expect(AnswerKind kind, std::optional<console::Position> at) {
  // A free place, else the oldest given up on, else the oldest of all.
  Due* place = nullptr;
  for (Due& d : due_) {
    if (d.question == 0) {
      place = &d;
      break;
    }
    const bool before = !place || (d.given_up && !place->given_up) ||
                        (d.given_up == place->given_up && d.question < place->question);
    if (before) place = &d;
  }
  if (++last_question_ == 0) ++last_question_;
  *place = Due{last_question_,
               kind,
               false,
               at.has_value(),
               static_cast<std::int16_t>(at ? at->row : 0),
               static_cast<std::int16_t>(at ? at->column : 0)};
  return last_question_;
}

void KeyDecoder::give_up(std::uint32_t question) {
  for (Due& d : due_)
    if (d.question == question && question != 0) d.given_up = true;
}

void KeyDecoder::forget(std::uint32_t question) {
  for (Due& d : due_)
    if (d.question == question && question != 0) d = Due{};
}

bool KeyDecoder::awaiting() const {
  for (const Due& d : due_)
    if (d.question != 0) return true;
  return false;
}

bool KeyDecoder::awaiting(AnswerKind kind) const {
  for (const Due& d : due_)
    if (d.question != 0 && d.kind == kind) return true;
  return false;
}

KeyDecoder::Due* KeyDecoder::oldest(AnswerKind kind) {
  Due* found = nullptr;
  for (Due& d : due_)
    if (d.question != 0 && d.kind == kind && (!found || d.question < found->question)) found = &d;
  return found;
}

void KeyDecoder::answer(Due& due, std::array<int, 3> values) {
  if (!due.given_up && answers_) answers_->push_back({due.kind, due.question, values});
  due = Due{};
}

bool KeyDecoder::csi_answer(std::uint8_t final_byte, const std::array<int, 4>& numbers,
                            std::size_t count, bool could_be_key) {
  for (const CsiAnswerForm& form : csi_answer_forms) {
    if (static_cast<std::uint8_t>(form.final_byte) != final_byte || count < form.least ||
        count > form.most)
      continue;
    Due* due = oldest(form.kind);
    if (!due) return !form.may_be_key;  // dropped, or a key as ever
    std::array<int, 3> values = {numbers[0], numbers[1]};
    if (form.kind == AnswerKind::cursor_position) {
      values = {numbers[0] == 0 ? 1 : numbers[0], numbers[1] == 0 ? 1 : numbers[1]};
      // Where the cursor should be is known: a key typed while the answer
      // is due is told from it by what it says.
      if (due->placed && could_be_key && (values[0] != due->row || values[1] != due->column))
        return false;
    }
    answer(*due, values);
    return true;
  }
  return false;
}

void KeyDecoder::begin_string(std::uint8_t intro) {
  state_ = State::string;
  string_intro_ = intro;
  ++sequences_;
}

void KeyDecoder::end_string() {
  // Only the strings that may be answers keep their text.
  const std::string_view text(reinterpret_cast<const char*>(held_.data()), held_size_);
  if (!overflow_) {
    for (const StringAnswerForm& form : string_answer_forms) {
      std::array<int, 3> values{};
      if (form.intro != string_intro_ || !form.read(text, values)) continue;
      if (Due* due = oldest(form.kind)) answer(*due, values);
      break;
    }
  }
  reset();
}

bool KeyDecoder::step(std::uint8_t byte, std::deque<Key>& out) {
  switch (state_) {
    case State::ground: ground(byte, out); return true;
    case State::escape: return after_escape(byte, out);
    case State::escape_escape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::csi : State::ss3;
        if (byte == '[') ++sequences_;
        escape_first_ = true;
        return true;
      }
      // The first ESC was the Escape key; the second starts afresh.
      out.push_back(Key::character(esc));
      state_ = State::escape;
      return false;
    case State::csi: return in_csi(byte, out);
    case State::ss3: return in_ss3(byte, out);
    case State::linux_function:
      if (byte >= 0x40 && byte <= 0x7E) {
        if (const Sequence* s = find(Intro::linux_console, byte, 0)) {
          emit(s, escape_first_ ? alt : 0, out);
          reset();
        } else {
          not_a_key(out);
        }
        return true;
      }
      not_a_key(out);
      return false;
    case State::mouse:
      if (--mouse_left_ == 0) not_a_key(out);
      return true;
    case State::escape_p:
      // A device control string begins with a parameter or intermediate
      // byte; anything else after ESC P means Alt-P was typed.
      if (byte >= 0x20 && byte <= 0x3F) {
        begin_string('P');
        hold(byte);
        return true;
      }
      out.push_back(*alt_key('P'));
      reset();
      return false;
    case State::escape_x:
      // Whatever comes at once after ESC X is the text of a string, which
      // may hold any byte; another ESC means Alt-X was typed.
      if (byte == esc) {
        out.push_back(*alt_key('X'));
        reset();
        return false;
      }
      begin_string('X');
      return false;
    case State::string:
      // BEL ends a string as ST does, but for the one that may hold any byte.
      if (byte == 0x07 && string_intro_ != 'X')
        end_string();
      else if (byte == esc)
        state_ = State::string_escape;
      else if (string_intro_ == 'P' || string_intro_ == ']')
        hold(byte);
      return true;
    case State::string_escape:
      if (byte == '\\') {
        end_string();
        return true;
      }
      // The string was cut off; this ESC begins something new.
      reset();
      state_ = State::escape;
      return false;
    case State::utf8: return in_utf8(byte, out);
  }
  return true;
}

void KeyDecoder::ground(std::uint8_t byte, std::deque<Key>& out) {
  if (byte == esc) {
    state_ = State::escape;
  } else if (byte == 0) {
    out.push_back(Key::extended(scan::ctrl_2));  // Ctrl-Space or Ctrl-2
  } else if (byte == 0x7F) {
    out.push_back(Key::character(8));  // the Backspace key of most terminals
  } else if (byte < 0x80 || charset_ == Charset::cp437) {
    out.push_back(Key::character(byte));
  } else {
    start_utf8(byte, false, out);
  }
}

bool KeyDecoder::after_escape(std::uint8_t byte, std::deque<Key>& out) {
  switch (byte) {
    case '[':
      state_ = State::csi;
      ++sequences_;
      return true;
    case 'O':
      state_ = State::ss3;
      return true;
    case 'P':
      state_ = State::escape_p;
      ++sequences_;
      return true;
    case 'X':
      state_ = State::escape_x;
      return true;  // SOS, or Alt-X
    case ']':       // OSC
    case '^':       // PM
    case '_':       // APC
      begin_string(byte);
      return true;
    case esc: state_ = State::escape_escape; return true;
    default: break;
  }
  reset();
  if (byte < 0x80) {
    // ESC and another byte: Alt with it, if the PC has that key.
    if (auto key = alt_key(byte)) out.push_back(*key);
  } else if (charset_ == Charset::utf8) {
    // Alt with a character beyond ASCII: no PC key, but the whole character
    // must go, or its continuation bytes would read as 8-bit meta keys.
    start_utf8(byte, true, out);
  }
  return true;
}

void KeyDecoder::hold(std::uint8_t byte) {
  if (held_size_ < held_.size()) held_[held_size_++] = byte;
  else overflow_ = true;
}

bool KeyDecoder::in_csi(std::uint8_t byte, std::deque<Key>& out) {
  if (held_size_ == 0 && !overflow_) {
    if (byte == '[') {
      state_ = State::linux_function;
      return true;
    }
    if (byte == 'M') {  // an X10 mouse report: three raw bytes follow
      state_ = State::mouse;
      mouse_left_ = 3;
      return true;
    }
  }
  const bool has_marker = held_size_ > 0 && held_[0] >= 0x3C && held_[0] <= 0x3F;
  // rxvt ends Shift-modified keys with $, an intermediate byte elsewhere.
  if (byte == '$' && !has_marker) {
    finish_csi(byte, out);
    return true;
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    hold(byte);
    return true;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    finish_csi(byte, out);
    return true;
  }
  // A control or a byte beyond ASCII never belongs to a sequence: this one
  // was cut off, and the byte is a key of its own.
  not_a_key(out);
  return false;
}

void KeyDecoder::finish_csi(std::uint8_t final_byte, std::deque<Key>& out) {
  if (overflow_) {
    not_a_key(out);
    return;
  }
  const Params p = parse(held_.data(), held_size_);
  if (!p.valid) {
    not_a_key(out);
    return;
  }

  // The key these bytes are, if they are one.
  const Sequence* s = nullptr;
  std::optional<Mods> mods;
  Mods suffix = 0;
  if (p.marker == 0 && p.count <= 2) {
    switch (final_byte) {
      case '^':
        suffix = ctrl;
        break;
      case '$':
        suffix = shift;
        break;
      case '@':
        suffix = ctrl | shift;
        break;
      default:
        break;
    }
    if (final_byte == '~' || suffix != 0) {
      s = find(Intro::csi, '~', p.value[0]);
    } else if (p.value[0] <= 1) {
      s = find(Intro::csi, final_byte, 0);
    }
    mods = modifiers(p.count == 2 ? p.value[1] : 0);
  }
  std::optional<Key> key;
  if (s && mods) key = key_for(s, static_cast<Mods>(*mods | suffix | (escape_first_ ? alt : 0)));

  if (p.marker == 0 && csi_answer(final_byte, p.value, p.count, key.has_value())) {
    if (escape_first_) out.push_back(Key::character(esc));
    reset();
    return;
  }
  if (!s || !mods) {
    not_a_key(out);
    return;
  }
  if (key) out.push_back(*key);
  reset();
}

bool KeyDecoder::in_ss3(std::uint8_t byte, std::deque<Key>& out) {
  if (byte >= 0x30 && byte <= 0x3F) {
    hold(byte);
    return true;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    finish_ss3(byte, out);
    return true;
  }
  if (held_size_ == 0 && !overflow_) {
    // ESC O and then a byte that ends no sequence: Alt-O was typed.
    if (escape_first_) out.push_back(Key::character(esc));
    out.push_back(*alt_key('O'));
    reset();
  } else {
    not_a_key(out);
  }
  return false;
}

void KeyDecoder::finish_ss3(std::uint8_t final_byte, std::deque<Key>& out) {
  const Params p = parse(held_.data(), held_size_);
  // Some terminals send the modifier alone (SS3 5 P), others as SS3 1;5 P.
  int m = 0;
  bool known = !overflow_ && p.valid && p.marker == 0;
  if (p.count == 1) m = p.value[0];
  else if (p.count == 2 && p.value[0] <= 1) m = p.value[1];
  else if (p.count > 2) known = false;
  const Sequence* s = known ? find(Intro::ss3, final_byte, 0) : nullptr;
  const auto mods = modifiers(m);
  if (!s || !mods) {
    not_a_key(out);
    return;
  }
  emit(s, static_cast<Mods>(*mods | (escape_first_ ? alt : 0)), out);
  reset();
}

void KeyDecoder::start_utf8(std::uint8_t lead, bool alt_before, std::deque<Key>& out) {
  reset();
  // The lead byte fixes the length and the range of the second byte, which
  // rules out overlong forms, surrogates and code points above U+10FFFF.
  utf8_low_ = 0x80;
  utf8_high_ = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    utf8_needed_ = 1;
    utf8_code_ = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    utf8_needed_ = 2;
    utf8_code_ = lead & 0x0F;
    if (lead == 0xE0) utf8_low_ = 0xA0;
    if (lead == 0xED) utf8_high_ = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    utf8_needed_ = 3;
    utf8_code_ = lead & 0x07;
    if (lead == 0xF0) utf8_low_ = 0x90;
    if (lead == 0xF4) utf8_high_ = 0x8F;
  } else {
    // A byte that begins no character: the 8-bit meta form of Alt.
    if (!alt_before) meta(lead, out);
    return;
  }
  state_ = State::utf8;
  utf8_lead_ = lead;
  utf8_taken_ = 0;
  utf8_alt_ = alt_before;
}

bool KeyDecoder::in_utf8(std::uint8_t byte, std::deque<Key>& out) {
  if (byte < utf8_low_ || byte > utf8_high_) {
    // The character was cut off. A lead byte alone was 8-bit meta; a lead
    // with continuation bytes is dropped whole.
    if (utf8_taken_ == 0 && !utf8_alt_) meta(utf8_lead_, out);
    reset();
    return false;
  }
  utf8_code_ = (utf8_code_ << 6) | (byte & 0x3F);
  ++utf8_taken_;
  utf8_low_ = 0x80;
  utf8_high_ = 0xBF;
  if (--utf8_needed_ > 0) return true;
  if (!utf8_alt_) {
    // A character CP437 lacks is dropped.
    const auto cp437 = console::cp437::from_unicode(utf8_code_);
    if (cp437 && *cp437 != 0) out.push_back(Key::character(*cp437));
  }
  reset();
  return true;
}

void KeyDecoder::not_a_key(std::deque<Key>& out) {
  if (escape_first_) out.push_back(Key::character(esc));
  reset();
}

void KeyDecoder::reset() {
  state_ = State::ground;
  escape_first_ = false;
  string_intro_ = 0;
  held_size_ = 0;
  overflow_ = false;
  mouse_left_ = 0;
  utf8_needed_ = 0;
  utf8_taken_ = 0;
  utf8_alt_ = false;
}

}  // namespace terminal
