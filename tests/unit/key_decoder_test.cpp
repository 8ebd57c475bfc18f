// The key decoder: bytes in, PC keys out. Every case of the tables is also
// fed one byte at a time, which must give the same keys.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using console::Key;
using terminal::Charset;
using terminal::KeyDecoder;
namespace scan = console::scan;

// These are macros, not constants, so that the compiler joins them to the literal beside them: CSI
// "1;5P" is one string. Escapes are read before literals are joined, so ESC "a" is the two bytes
// 1B 61. Written as a single literal, "\x1ba" would take the a as a third hex digit.
#define ESC "\x1b"
#define CSI ESC "["
#define SS3 ESC "O"

// The parameter is unsigned so that CP437 codes from 0x80 up, such as ch(0xE1), stay positive
// where plain char is signed.
Key ch(unsigned char c) { return Key::character(c); }
Key ext(std::uint8_t code) { return Key::extended(code); }
// Goes through the decoder's own scan table instead of adding to a base as f() does, because Alt
// codes follow the place of a letter on the PC keyboard and not the alphabet.
Key alt(char letter) { return Key::extended(scan::alt_letter(letter)); }
// n counts from 1 and must stay within 1 to 10: the codes are taken as a run of ten, so f(10) is
// scan::f1 + 9. Nothing checks the range, and an 11 would name some other key. The same holds for
// the three helpers below, each with its own run.
Key f(int n) { return ext(static_cast<std::uint8_t>(scan::f1 + n - 1)); }
Key shift_f(int n) { return ext(static_cast<std::uint8_t>(scan::shift_f1 + n - 1)); }
Key ctrl_f(int n) { return ext(static_cast<std::uint8_t>(scan::ctrl_f1 + n - 1)); }
Key alt_f(int n) { return ext(static_cast<std::uint8_t>(scan::alt_f1 + n - 1)); }
const Key escape = Key::character(27);

// Keys as text, so that a failure shows what came.
std::string show(const std::vector<Key>& keys) {
  // Two key lists are compared through this text, so it has to tell apart whatever the tests must
  // tell apart: the kind of key and its code, in order. Ctrl-A and an extended key of code 1
  // become "ch1" and "ext1", and {ch('a'), ch(13)} becomes "ch97 ch13".
  std::string s;
  for (const Key& k : keys) {
    if (!s.empty()) s += ' ';
    // Whatever is neither a character nor an extended key is written as "break", so an unexpected
    // third kind still shows up in a failure message.
    s += (k.is_character() ? "ch" : k.is_extended() ? "ext" : "break") + std::to_string(k.code);
  }
  // An empty list gets a visible word, which the tests that expect no key compare against
  // literally.
  return s.empty() ? "(none)" : s;
}

// Each call starts a new decoder, so nothing held by one case can leak into the next. Without
// then_timeout, bytes still held at the end go away with the decoder and give no key; that is how
// a table row says "this waits" with an empty key list.
std::vector<Key> decode(const std::string& bytes, bool then_timeout, Charset charset,
                        bool bytewise = false) {
  KeyDecoder decoder(charset);
  std::deque<Key> out;
  if (bytewise) {
    // The view has an explicit length of 1, so a NUL byte is passed on like any other. It points
    // at the loop's own copy of the byte, which is gone after the call, so the decoder has to keep
    // held bytes itself.
    for (char c : bytes) decoder.feed(std::string_view(&c, 1), out);
  } else {
    decoder.feed(bytes, out);
  }
  if (then_timeout) {
    decoder.timeout(out);
    // Every row with a timeout also checks that the timeout leaves nothing behind, whatever keys
    // it gave.
    EXPECT_FALSE(decoder.holding());
  }
  return {out.begin(), out.end()};
}

// The rows fill these members by position, so their order matters. A row that names a charset must
// write out the timeout before it, which is why the cp437 rows carry a plain false.
struct Case {
  const char* what;
  // A std::string and not a char pointer, since a row may hold a NUL byte.
  std::string bytes;
  std::vector<Key> keys;
  bool timeout = false;  // the escape delay runs out after the bytes
  Charset charset = Charset::utf8;
};

// Decodes each row twice, once in a single feed and once byte by byte, against the same expected
// keys. A decoder that looked ahead within a feed, or decided too early at the end of one, would
// pass the first and fail the second. The trace names the row in either failure.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(decode(c.bytes, c.timeout, c.charset)), show(c.keys));
    EXPECT_EQ(show(decode(c.bytes, c.timeout, c.charset, true)), show(c.keys)) << "byte by byte";
  }
}

// Most control bytes are their own character code, with two exceptions here: DEL (127) becomes 8
// like Ctrl-H, and NUL becomes the extended key Ctrl-2. Enter and line feed stay apart as 13 and
// 10.
TEST(KeyDecoderTable, CharacterKeys) {
  // The NUL row needs the s suffix: converted from a plain literal, the string would end at the
  // NUL and be empty, and the row would test nothing.
  check({
      {"letter", "a", {ch('a')}},
      {"capital", "Z", {ch('Z')}},
      {"Ctrl-A", "\x01", {ch(1)}},
      {"Ctrl-Z", "\x1a", {ch(26)}},
      {"Enter", "\r", {ch(13)}},
      {"line feed is Ctrl-Enter", "\n", {ch(10)}},
      {"Tab", "\t", {ch(9)}},
      {"DEL is Backspace", "\x7f", {ch(8)}},
      {"Ctrl-H is Backspace too", "\x08", {ch(8)}},
      {"NUL is Ctrl-2", "\0"s, {ext(scan::ctrl_2)}},
      {"Ctrl-backslash", "\x1c", {ch(28)}},
      {"Ctrl-underscore", "\x1f", {ch(31)}},
      {"keys keep their order", "y\r\x03", {ch('y'), ch(13), ch(3)}},
      {"nothing held: timeout gives nothing", "", {}, true},
  });
}

// Terminals spell one key in several ways, and all must give the same code: Home comes as CSI H,
// SS3 H, CSI 1~ and CSI 7~. In xterm's form the second number is 1 plus the modifier bits (Shift
// 1, Alt 2, Ctrl 4), so the 5 in CSI 1;5H means Ctrl. rxvt marks Ctrl by the final byte instead,
// as in CSI 7^.
TEST(KeyDecoderTable, CursorAndEditingKeys) {
  // The application keypad digits run from SS3 p to SS3 y, ten letters for 0 to 9, and come out as
  // plain characters, the same as the digits of the top row.
  check({
      {"Up", CSI "A", {ext(scan::up)}},
      {"Down", CSI "B", {ext(scan::down)}},
      {"Right", CSI "C", {ext(scan::right)}},
      {"Left", CSI "D", {ext(scan::left)}},
      {"Up, application mode", SS3 "A", {ext(scan::up)}},
      {"Down, application mode", SS3 "B", {ext(scan::down)}},
      {"Right, application mode", SS3 "C", {ext(scan::right)}},
      {"Left, application mode", SS3 "D", {ext(scan::left)}},
      {"Home CSI H", CSI "H", {ext(scan::home)}},
      {"End CSI F", CSI "F", {ext(scan::end)}},
      {"Home SS3 H", SS3 "H", {ext(scan::home)}},
      {"End SS3 F", SS3 "F", {ext(scan::end)}},
      {"Home 1~", CSI "1~", {ext(scan::home)}},
      {"End 4~", CSI "4~", {ext(scan::end)}},
      {"Home 7~", CSI "7~", {ext(scan::home)}},
      {"End 8~", CSI "8~", {ext(scan::end)}},
      {"Ins", CSI "2~", {ext(scan::insert)}},
      {"Del", CSI "3~", {ext(scan::del)}},
      {"PgUp", CSI "5~", {ext(scan::page_up)}},
      {"PgDn", CSI "6~", {ext(scan::page_down)}},
      {"Shift-Tab", CSI "Z", {ext(scan::shift_tab)}},
      {"Ctrl-Home", CSI "1;5H", {ext(scan::ctrl_home)}},
      {"Ctrl-End", CSI "1;5F", {ext(scan::ctrl_end)}},
      {"Ctrl-Home 7;5~", CSI "7;5~", {ext(scan::ctrl_home)}},
      {"Ctrl-PgUp", CSI "5;5~", {ext(scan::ctrl_page_up)}},
      {"Ctrl-PgDn", CSI "6;5~", {ext(scan::ctrl_page_down)}},
      {"Ctrl-Left", CSI "1;5D", {ext(scan::ctrl_left)}},
      {"Ctrl-Right", CSI "1;5C", {ext(scan::ctrl_right)}},
      {"rxvt Ctrl-PgUp", CSI "5^", {ext(scan::ctrl_page_up)}},
      {"rxvt Ctrl-Home", CSI "7^", {ext(scan::ctrl_home)}},
      {"rxvt Ctrl-End", CSI "8^", {ext(scan::ctrl_end)}},
      {"rxvt Ctrl-Left", SS3 "d", {ext(scan::ctrl_left)}},
      {"rxvt Ctrl-Right", SS3 "c", {ext(scan::ctrl_right)}},
      {"keypad Enter, application mode", SS3 "M", {ch(13)}},
      {"keypad 0, application mode", SS3 "p", {ch('0')}},
      {"keypad 9, application mode", SS3 "y", {ch('9')}},
      {"keypad plus, application mode", SS3 "k", {ch('+')}},
  });
}

// The numbers before ~ have a gap, so they cannot be turned into a key by one subtraction: 15 is
// F5, 17 is F6 and 21 is F10. The modifiers are those of the cursor keys, so 15;2~ is Shift-F5 and
// 21;3~ is Alt-F10.
TEST(KeyDecoderTable, FunctionKeys) {
  // CSI 1;5R and 1;2R have the very shape of a cursor position report. They are keys here because
  // no question was put to the decoder; the answer tests below feed the same bytes with a question
  // open. The rxvt Shift rows start at 25~ because 23~ and 24~ are read as F11 and F12, which give
  // no key.
  check({
      {"F1 SS3", SS3 "P", {f(1)}},
      {"F2 SS3", SS3 "Q", {f(2)}},
      {"F3 SS3", SS3 "R", {f(3)}},
      {"F4 SS3", SS3 "S", {f(4)}},
      {"F1 11~", CSI "11~", {f(1)}},
      {"F2 12~", CSI "12~", {f(2)}},
      {"F3 13~", CSI "13~", {f(3)}},
      {"F4 14~", CSI "14~", {f(4)}},
      {"F5", CSI "15~", {f(5)}},
      {"F6 (16~ is no key)", CSI "17~", {f(6)}},
      {"F7", CSI "18~", {f(7)}},
      {"F8", CSI "19~", {f(8)}},
      {"F9", CSI "20~", {f(9)}},
      {"F10", CSI "21~", {f(10)}},
      {"Linux console F1", CSI "[A", {f(1)}},
      {"Linux console F5", CSI "[E", {f(5)}},
      {"Shift-F1", CSI "1;2P", {shift_f(1)}},
      {"Alt-F1", CSI "1;3P", {alt_f(1)}},
      {"Ctrl-F1", CSI "1;5P", {ctrl_f(1)}},
      {"modifier 1 is none", CSI "1;1Q", {f(2)}},
      {"Ctrl-F2", CSI "1;5Q", {ctrl_f(2)}},
      {"Alt-F4", CSI "1;3S", {alt_f(4)}},
      {"Shift-F5", CSI "15;2~", {shift_f(5)}},
      {"Ctrl-F6", CSI "17;5~", {ctrl_f(6)}},
      {"Alt-F10", CSI "21;3~", {alt_f(10)}},
      {"Shift-F10", CSI "21;2~", {shift_f(10)}},
      {"Ctrl-F10", CSI "21;5~", {ctrl_f(10)}},
      {"Ctrl-F3 when no report is expected", CSI "1;5R", {ctrl_f(3)}},
      {"Shift-F3 when no report is expected", CSI "1;2R", {shift_f(3)}},
      {"modifier alone after SS3", SS3 "5P", {ctrl_f(1)}},
      {"modifier after SS3 1;", SS3 "1;2Q", {shift_f(2)}},
      {"rxvt Shift-F3", CSI "25~", {shift_f(3)}},
      {"rxvt Shift-F10", CSI "34~", {shift_f(10)}},
      {"rxvt Ctrl-F1", CSI "11^", {ctrl_f(1)}},
      {"rxvt Ctrl-F10", CSI "21^", {ctrl_f(10)}},
  });
}

// An ESC may be the Escape key, the Alt prefix or the start of a sequence, and only the next byte
// or the timeout settles it. O, P and X are the hard letters, since they open sequences as well:
// ESC P then x is Alt-P and x, while ESC X followed by text is a string that lasts until its
// terminator.
TEST(KeyDecoderTable, EscapeAndAlt) {
  // After ESC ESC the outcome depends on what the sequence turns out to be. With [11~ the first
  // ESC is Alt and the result is Alt-F1; with [A it is Alt-Up, which has no code, so nothing
  // comes, not even the Escape; with [I, which is no key at all, the first ESC was the Escape key
  // and is kept. In the start-of-string row, "\\x" is a backslash and an x, not a hex escape: the
  // backslash ends the string and the x is the next key.
  check({
      {"ESC alone waits", ESC, {}},
      {"ESC alone at timeout is Escape", ESC, {escape}, true},
      {"ESC and a sequence in one feed is the key", ESC "[A", {ext(scan::up)}},
      {"Alt-letter", ESC "a", {alt('a')}},
      {"Alt with a capital is the same key", ESC "Q", {alt('q')}},
      {"Alt-1", ESC "1", {ext(scan::alt_1)}},
      {"Alt-9", ESC "9", {ext(scan::alt_1 + 8)}},
      {"Alt-0", ESC "0", {ext(scan::alt_1 + 9)}},
      {"Alt-minus", ESC "-", {ext(scan::alt_minus)}},
      {"Alt-equals", ESC "=", {ext(scan::alt_equals)}},
      {"Alt-O at timeout", ESC "O", {alt('o')}, true},
      {"Alt-O then a control", ESC "O\r", {alt('o'), ch(13)}},
      {"Alt-P at timeout", ESC "P", {alt('p')}, true},
      {"Alt-P then a letter", ESC "Px", {alt('p'), ch('x')}},
      {"Alt-X at timeout", ESC "X", {alt('x')}, true},
      {"Alt-X then a sequence", ESC "X" CSI "A", {alt('x'), ext(scan::up)}},
      {"a start-of-string string is no key", ESC "Xhello" ESC "\\x", {ch('x')}},
      {"ESC ESC at timeout: two Escapes", ESC ESC, {escape, escape}, true},
      {"three ESCs at timeout", ESC ESC ESC, {escape, escape, escape}, true},
      {"ESC ESC and a letter: Escape, then Alt", ESC ESC "a", {escape, alt('a')}},
      {"ESC ESC and a sequence: Alt-F1", ESC ESC "[11~", {alt_f(1)}},
      {"ESC ESC and SS3: Alt-F1", ESC ESC "OP", {alt_f(1)}},
      {"ESC ESC and the Linux console's F5", ESC ESC "[[E", {alt_f(5)}},
      {"ESC ESC and Alt-Up, which the PC lacks", ESC ESC "[A", {}},
      {"ESC ESC and Ctrl-F1: two modifiers", ESC ESC "[1;5P", {}},
      {"ESC ESC [ cut off: the Escape only", ESC ESC "[", {escape}, true},
      {"ESC ESC O at timeout", ESC ESC "O", {escape, alt('o')}, true},
      {"ESC ESC and no key: the Escape only", ESC ESC "[I", {escape}},
      {"a sequence cut off by ESC", CSI "1;" CSI "B", {ext(scan::down)}},
      {"a sequence cut off by a control", CSI "1\x03", {ch(3)}},
      {"a sequence cut off by DEL", CSI "\x7f", {ch(8)}},
      {"SS3 cut off by a sequence", SS3 ESC "[A", {alt('o'), ext(scan::up)}},
      {"a string cut off by a sequence", ESC "]0;title" CSI "A", {ext(scan::up)}},
  });
}

// A high byte in UTF-8 mode is first tried as part of a character, which is then looked up in
// CP437: C3 A9 is e acute, code 0x82. If it stands alone it is read as the old 8-bit meta form,
// the key's byte plus 0x80: E1 less 80 is 61, so Alt-A, and B1 less 80 is 31, so Alt-1. Once a
// character has two of its three bytes it is no longer taken for meta, and is dropped if cut off.
TEST(KeyDecoderTable, HighBytes) {
  // Literals are split after a hex escape wherever the next letter could be a hex digit, as in
  // "\xe1" "b". In the cp437 rows each high byte is a whole character, so E1 comes out at once
  // where UTF-8 mode holds it, and 9B is a character and not the one-byte form of ESC [.
  check({
      {"e acute", "\xc3\xa9", {ch(0x82)}},
      {"sharp s", "\xc3\x9f", {ch(0xE1)}},
      {"light shade, three bytes", "\xe2\x96\x91", {ch(0xB0)}},
      {"no-break space", "\xc2\xa0", {ch(0xFF)}},
      {"smiling face is byte 1", "\xe2\x98\xba", {ch(1)}},
      {"house is byte 127, not Backspace", "\xe2\x8c\x82", {ch(127)}},
      {"euro sign: not in CP437", "\xe2\x82\xac" "a", {ch('a')}},
      {"emoji: not in CP437", "\xf0\x9f\x98\x80" "a", {ch('a')}},
      {"lead byte alone at timeout is 8-bit meta", "\xe1", {alt('a')}, true},
      {"lead byte then ASCII is 8-bit meta", "\xe1" "b", {alt('a'), ch('b')}},
      {"lead byte alone waits", "\xe1", {}},
      {"cut-off character is dropped", "\xe2\x96" "b", {ch('b')}},
      {"cut-off character at timeout", "\xe2\x96", {}, true},
      {"continuation byte alone: meta digit", "\xb1", {ext(scan::alt_1)}},
      {"continuation byte alone: meta minus", "\xad", {ext(scan::alt_minus)}},
      {"byte that never begins UTF-8: meta", "\xf5", {alt('u')}},
      {"C1 never begins UTF-8: meta capital", "\xc1" "x", {alt('a'), ch('x')}},
      {"meta form of a non-key: dropped", "\xa1" "x", {ch('x')}},
      {"ESC and a character: dropped whole", ESC "\xc3\xb0" "x", {ch('x')}},
      {"cp437: bytes as they stand", "\x82\xe1\xff", {ch(0x82), ch(0xE1), ch(0xFF)}, false,
       Charset::cp437},
      {"cp437: UTF-8 is two characters", "\xc3\xa9", {ch(0xC3), ch(0xA9)}, false, Charset::cp437},
      {"cp437: 155 is a character", "\x9b" "A", {ch(0x9B), ch('A')}, false, Charset::cp437},
      {"cp437: a lead byte does not wait", "\xe1", {ch(0xE1)}, false, Charset::cp437},
      {"cp437: DEL is Backspace", "\x7f", {ch(8)}, false, Charset::cp437},
      {"cp437: ESC and a high byte: dropped", ESC "\x82" "x", {ch('x')}, false, Charset::cp437},
      {"cp437: sequences as in UTF-8", CSI "1;5P", {ctrl_f(1)}, false, Charset::cp437},
  });
}

// Each of these is complete and gives no key; the 'x' after it must come
// through alone, so none of them swallows the next key.
TEST(KeyDecoderTable, InputsThatGiveNothing) {
  // The three bytes after CSI M are a button and two coordinates in raw form. FF and FE are chosen
  // because, read as input of their own, they would not be valid UTF-8; the decoder must count
  // three bytes here without looking at them.
  const std::string x10_mouse = CSI "M" "\x20\xff\xfe";
  // The row for ESC and NUL needs its s suffix, which applies to the joined literal; without it
  // the string would stop at the NUL and leave a lone ESC, which is a key at timeout. CSI 24;80R
  // shows that a position report with no question open is still no key when its numbers do not fit
  // the form of one.
  const std::vector<std::string> inputs = {
      CSI "1;2A",           // Shift-Up
      CSI "1;5A",           // Ctrl-Up
      CSI "1;3H",           // Alt-Home
      CSI "1;2H",           // Shift-Home
      CSI "1;6P",           // Ctrl-Shift-F1
      CSI "1;9P",           // Meta-F1
      CSI "23~",            // F11
      CSI "24~",            // F12
      CSI "24;5~",          // Ctrl-F12
      CSI "2;2~",           // Shift-Ins
      CSI "3;5~",           // Ctrl-Del
      CSI "1;2Z",           // Shift-Tab with Shift again
      CSI "2$",             // rxvt Shift-Ins
      CSI "a",              // rxvt Shift-Up
      CSI "11@",            // rxvt Ctrl-Shift-F1
      CSI "25^",            // rxvt Ctrl-Shift-F3
      SS3 "a",              // rxvt Ctrl-Up
      CSI "E",              // keypad 5
      SS3 "E",              // keypad 5
      CSI "[Z",             // Linux console form of no key
      CSI "99~",            // unknown number
      CSI "0~",             // no key 0
      CSI "~",              // no number
      SS3 "z",              // unknown SS3
      SS3 "1;2;3P",         // too many numbers
      CSI "1;5;1A",         // too many numbers
      CSI "1;5:1A",         // sub-parameters
      CSI "27;5;13~",       // xterm's modified Enter
      CSI "I",              // focus in
      CSI "O",              // focus out
      CSI "200~",           // paste start
      CSI "201~",           // paste end
      CSI "<0;12;5M",       // SGR mouse press
      CSI "<0;12;5m",       // SGR mouse release
      CSI "32;10;5M",       // urxvt mouse
      x10_mouse,            // X10 mouse: three raw bytes, any value
      CSI "?62;22c",        // device attributes reply
      CSI "?2004;2$y",      // mode report: $ is an intermediate here
      CSI "24;80R",         // cursor report when none is expected
      CSI "0n",             // device status when none was asked for
      CSI "3n",             // the same, a fault
      CSI " q",             // intermediate byte
      ESC "]11;rgb:0000/0000/0000\x07",      // OSC ended by BEL
      ESC "]0;t\xc3\xa9tle" ESC "\\",         // OSC ended by ST
      ESC "P1$r0m" ESC "\\",                  // DCS reply
      ESC "P>|term(1.0)" ESC "\\",            // DCS version reply
      ESC "_Gi=1;OK" ESC "\\",                // APC
      ESC "^private" ESC "\\",                // PM
      ESC "Xd\x07ta" ESC "\\",                // SOS, which may hold any byte
      CSI + std::string(100, '1') + "~",      // overlong
      CSI + std::string(200, ';') + "P",      // overlong
      ESC "!",              // ESC and a punctuation byte
      ESC "\r",             // Alt-Enter
      ESC "\x7f",           // Alt-Backspace
      ESC "\0"s,            // Alt-Ctrl-2
      ESC "\t",             // Alt-Tab
      "\xc0\x80",           // overlong UTF-8
      "\xe0\x81\x81",       // overlong UTF-8 of A
      "\xe2\x82\xac",       // euro sign
  };
  // Each input goes through three checks: alone, then with an x after it in one feed, then the
  // same byte by byte.
  for (const std::string& in : inputs) {
    SCOPED_TRACE(::testing::PrintToString(in));
    // The timeout is run here so that anything still held would have to come out as a key and be
    // seen.
    EXPECT_EQ(show(decode(in, true, Charset::utf8)), "(none)");
    // No timeout this time: if the input were still open, it would take the x as its own next
    // byte, or turn it into Alt-X, and the result would not be a single x.
    EXPECT_EQ(show(decode(in + "x", false, Charset::utf8)), show({ch('x')}));
    EXPECT_EQ(show(decode(in + "x", false, Charset::utf8, true)), show({ch('x')}));
  }
}

// Cut off: held until the delay runs out, then dropped whole.
TEST(KeyDecoderTable, CutOffSequencesAreDroppedAtTimeout) {
  // Each stops at a different point inside a sequence: before any number, between numbers, two
  // bytes into the three of a mouse report, and inside a string. In ESC ]0;title ESC the last ESC
  // has begun the string's terminator, so at timeout it must not come out as the Escape key.
  const std::vector<std::string> inputs = {
      CSI, CSI "1", CSI "1;", CSI "1;5", CSI "<0;1", CSI "[", CSI "M" " !", SS3 "1",
      ESC "]0;title", ESC "]0;title" ESC, ESC "P1$", CSI + std::string(100, '1'),
  };
  for (const std::string& in : inputs) {
    SCOPED_TRACE(::testing::PrintToString(in));
    KeyDecoder decoder;
    std::deque<Key> out;
    decoder.feed(in, out);
    // Checked before the timeout, since an input that the decoder had already finished or dropped
    // would pass the rest of the test without showing anything about timeouts.
    EXPECT_TRUE(decoder.holding());
    decoder.timeout(out);
    EXPECT_FALSE(decoder.holding());
    decoder.feed("x", out);
    // Just the x: it is neither swallowed by a sequence still open nor preceded by keys made from
    // the dropped bytes.
    EXPECT_EQ(show({out.begin(), out.end()}), show({ch('x')}));
  }
}

// The same two bytes give different keys depending on whether timeout() is called between them. No
// real time passes in the test; the call itself tells the decoder that the delay has run out.
TEST(KeyDecoderBoundary, EscapeThenLetterDependsOnTheDelay) {
  KeyDecoder decoder;
  std::deque<Key> out;
  decoder.feed(ESC, out);
  EXPECT_TRUE(decoder.holding());
  decoder.feed("a", out);  // within the delay: Alt-A
  EXPECT_FALSE(decoder.holding());
  // The same decoder goes on, which also shows that the Alt-A before it left no state behind.
  decoder.feed(ESC, out);
  decoder.timeout(out);  // the delay ran out: Escape, then an ordinary a
  decoder.feed("a", out);
  EXPECT_EQ(show({out.begin(), out.end()}), show({alt('a'), escape, ch('a')}));
}

TEST(KeyDecoderBoundary, SequenceSplitAcrossFeedsIsHeldUntilItsEnd) {
  KeyDecoder decoder;
  std::deque<Key> out;
  // The std::string is needed for the loop: a range-for over the literal itself would also feed
  // its closing NUL.
  for (char c : std::string(CSI "21;5")) {
    decoder.feed(std::string_view(&c, 1), out);
    EXPECT_TRUE(decoder.holding());
    EXPECT_TRUE(out.empty());
  }
  // The final byte alone completes the key, so the numbers fed earlier, 21 for F10 and 5 for Ctrl,
  // must have been kept across five feeds.
  decoder.feed("~", out);
  EXPECT_FALSE(decoder.holding());
  EXPECT_EQ(show({out.begin(), out.end()}), show({ctrl_f(10)}));
}

// The held bytes are capped: a sequence that fills the cap exactly is still
// read, one byte more and it is dropped.
TEST(KeyDecoderBoundary, SequenceLengthCap) {
  // Between ESC [ and the final P, the first string has cap - 3 zeros and the three bytes of
  // "1;5", exactly cap bytes; the second has one more. Leading zeros do not change a number, so
  // the first still reads as 1;5P, Ctrl-F1. The test follows max_sequence if that is changed,
  // provided it stays at 3 or more.
  const std::size_t cap = KeyDecoder::max_sequence;
  const std::string fits = CSI + std::string(cap - 3, '0') + "1;5" + "P";  // zeros: still 1
  const std::string over = CSI + std::string(cap - 2, '0') + "1;5" + "P";
  EXPECT_EQ(show(decode(fits, false, Charset::utf8)), show({ctrl_f(1)}));
  // The x shows that the sequence over the cap is still read up to its P: had it been abandoned at
  // the cap, the bytes left over would have come out as keys before the x.
  EXPECT_EQ(show(decode(over + "x", false, Charset::utf8)), show({ch('x')}));

  // A flood of parameter bytes is read to its end without growing.
  KeyDecoder decoder;
  std::deque<Key> out;
  decoder.feed(CSI, out);
  // 256 feeds of 4096 digits make 1,048,576 bytes inside one sequence, a number far beyond any
  // integer type.
  const std::string digits(4096, '7');
  for (int i = 0; i < 256; ++i) decoder.feed(digits, out);
  // The ~ ends the flood, and the Up right after it in the same feed must come through, so the
  // decoder is back in its ordinary state at once.
  decoder.feed("~" CSI "A", out);
  EXPECT_EQ(show({out.begin(), out.end()}), show({ext(scan::up)}));
}

// Whether the caller must wait, and how long: a lone ESC or a character
// begun waits the escape delay, a sequence past its ESC [ and a string the
// sequence limit, since an answer may cross a network in pieces.
TEST(KeyDecoderBoundary, HoldingTellsWhetherAndHowLongTheCallerWaits) {
  using terminal::escape_delay;
  using terminal::sequence_limit;
  // Rows that hold nothing leave patience at zero, and it is not compared for them.
  struct Row {
    std::string bytes;
    bool holding;
    std::chrono::milliseconds patience{};
  };
  // The short delay applies as long as the bytes may still be a key a person pressed: SS3, ESC P
  // and ESC X could be Alt-O, Alt-P and Alt-X, and C3 could be a meta letter. Past ESC [ or inside
  // a string that is ruled out, so the longer limit holds, also when the last byte so far is the
  // ESC of a terminator.
  const std::vector<Row> rows = {
      {"a", false},
      {ESC, true, escape_delay},
      {CSI, true, sequence_limit},
      {CSI "1;5", true, sequence_limit},
      {CSI "?1;", true, sequence_limit},  // a device attributes answer cut in two
      {CSI "A", false},
      {SS3, true, escape_delay},
      {ESC "P", true, escape_delay},
      {ESC "X", true, escape_delay},
      {ESC ESC, true, escape_delay},
      {ESC ESC "[", true, sequence_limit},
      {"\xc3", true, escape_delay},
      {"\xc3\xa9", false},
      {ESC "a", false},
      {ESC "]0;t", true, sequence_limit},
      {ESC "]0;t" ESC, true, sequence_limit},
      {ESC "]0;t\x07", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.bytes));
    KeyDecoder decoder;
    std::deque<Key> out;
    decoder.feed(r.bytes, out);
    EXPECT_EQ(decoder.holding(), r.holding);
    if (r.holding) {
      // Asked only while something is held; the test lays down nothing about patience() at other
      // times.
      EXPECT_EQ(decoder.patience(), r.patience);
    }
  }
  // Each sequence that begins is counted, so that its limit runs from its
  // beginning and not from its last piece.
  KeyDecoder decoder;
  std::deque<Key> out;
  decoder.feed(CSI "1", out);
  // The count is taken with a sequence already begun, so only the change from here matters and not
  // the number itself.
  const std::uint32_t first = decoder.sequences();
  decoder.feed(";5", out);
  EXPECT_EQ(decoder.sequences(), first);
  // This feed ends one sequence and begins another. The decoder is holding before and after it, so
  // holding() alone could not tell a caller that the limit starts anew; the changed count does.
  decoder.feed("P" CSI, out);
  EXPECT_NE(decoder.sequences(), first);
  // While the answer to the style request is due, ESC P may begin it.
  KeyDecoder asked;
  // Compare the row for ESC P above, which waits only the escape delay. The style answer opens
  // with ESC P, so once it has been asked for, giving up after the short delay could cut that
  // answer in two and turn its start into Alt-P.
  asked.expect(terminal::AnswerKind::cursor_style);
  asked.feed(ESC "P", out);
  EXPECT_EQ(asked.patience(), sequence_limit);
}

// Answers beside the keys: the questions asked, the bytes in the feeds
// they came in, and the keys and answers that come of them. Every case is
// also fed one byte at a time.
using terminal::Answer;
using terminal::AnswerKind;

// One question to put to the decoder before any bytes are fed.
struct Asked {
  AnswerKind kind;
  // Left empty, any row and column will do as the answer. When set, it decides the doubtful case
  // of a report that could also be a modified F3.
  std::optional<console::Position> at = std::nullopt;  // where a position answer should say
};

// Puts the question's number first, so that an answer credited to the wrong question fails the
// comparison even if its values are right. The order is that of arrival: "#2 position 3,4; #1
// status 0" is a second question answered before the first.
std::string show_answers(const std::deque<Answer>& answers) {
  std::string s;
  for (const Answer& a : answers) {
    if (!s.empty()) s += "; ";
    s += "#" + std::to_string(a.question) + " ";
    // How many of the values count depends on the kind: one for a status or a style, two for a
    // position (row, then column), three for a colour. The others are left out of the text, so the
    // tests say nothing about them.
    switch (a.kind) {
      case AnswerKind::status:
        s += "status " + std::to_string(a.values[0]);
        break;
      case AnswerKind::cursor_position:
        s += "position " + std::to_string(a.values[0]) + "," + std::to_string(a.values[1]);
        break;
      case AnswerKind::cursor_style:
        s += "style " + std::to_string(a.values[0]);
        break;
      case AnswerKind::palette_colour:
        s += "colour " + std::to_string(a.values[0]) + "," + std::to_string(a.values[1]) + "," +
             std::to_string(a.values[2]);
        break;
    }
  }
  return s.empty() ? "(none)" : s;
}

// The last two members have defaults, so a row that sets awaiting must also write out given_up.
struct AnswerCase {
  const char* what;
  std::vector<Asked> asked;  // numbered 1, 2, ... in this order
  // Each string is one read from the terminal, so the places where a row is split are part of what
  // it tests.
  std::vector<std::string> feeds;
  std::vector<Key> keys;
  std::string answers;    // as show_answers() writes them
  bool given_up = false;  // the askers stopped waiting before the bytes came
  bool awaiting = false;  // a question is still open after them
};

// An answer must go to its question and leave the typed keys around it whole and in order. A
// question is used up by one answer, so a second copy of the same bytes is treated as if nobody
// had asked: a status is dropped, while 1;5R becomes Ctrl-F3 again.
TEST(KeyDecoderAnswers, AnswersComeBesideTheKeysAndNeverAsKeys) {
  // Colour parts of one to four hex digits are scaled to 16 bits, full scale to full scale: f
  // gives 65535, 8 gives 8 * 65535 / 15 = 34952, and 55 gives 85 * 65535 / 255 = 21845. Five
  // digits or a non-hex digit make it no answer, and the question stays open. A style reply that
  // is well formed but holds no usable style does close its question, with -1.
  const AnswerCase cases[] = {
      {"status", {{AnswerKind::status}}, {CSI "0n"}, {}, "#1 status 0"},
      {"status, a fault", {{AnswerKind::status}}, {CSI "3n"}, {}, "#1 status 3"},
      {"split after its ESC [", {{AnswerKind::status}}, {CSI, "0n"}, {}, "#1 status 0"},
      {"split after its ESC", {{AnswerKind::status}}, {ESC, "[0", "n"}, {}, "#1 status 0"},
      {"keys around it",
       {{AnswerKind::status}},
       {"a" CSI "0nb"},
       {ch('a'), ch('b')},
       "#1 status 0"},
      {"typed keys before and after, in other reads",
       {{AnswerKind::status}},
       {"d", CSI "0", "n", "\r"},
       {ch('d'), ch(13)},
       "#1 status 0"},
      {"ESC just before it is the Escape key",
       {{AnswerKind::status}},
       {ESC CSI "0n"},
       {escape},
       "#1 status 0"},
      {"answered twice: the second is dropped",
       {{AnswerKind::status}},
       {CSI "0n" CSI "0n"
            "x"},
       {ch('x')},
       "#1 status 0"},
      {"not asked: dropped",
       {},
       {CSI "0n"
            "x"},
       {ch('x')},
       "(none)"},
      {"late, after its asker gave up: dropped",
       {{AnswerKind::status}},
       {"a" CSI "0n"
        "b"},
       {ch('a'), ch('b')},
       "(none)",
       true},
      {"two questions, answered in order",
       {{AnswerKind::status}, {AnswerKind::status}},
       {CSI "0n", "x", CSI "0n"},
       {ch('x')},
       "#1 status 0; #2 status 0"},
      {"one of two answered",
       {{AnswerKind::status}, {AnswerKind::status}},
       {CSI "0n"},
       {},
       "#1 status 0",
       false,
       true},

      {"position", {{AnswerKind::cursor_position}}, {CSI "24;1R"}, {}, "#1 position 24,1"},
      {"position split",
       {{AnswerKind::cursor_position}},
       {CSI "24", ";", "1R"},
       {},
       "#1 position 24,1"},
      {"position that looks like Ctrl-F3",
       {{AnswerKind::cursor_position}},
       {CSI "1;5R"},
       {},
       "#1 position 1,5"},
      {"one question, one answer: the same bytes again are Ctrl-F3",
       {{AnswerKind::cursor_position}},
       {CSI "1;5R" CSI "1;5R"},
       {ctrl_f(3)},
       "#1 position 1,5"},
      {"keys around a position, in order",
       {{AnswerKind::cursor_position}},
       {"a" CSI "A" CSI "12;40R"
        "b" CSI "1;5R"},
       {ch('a'), ext(scan::up), ch('b'), ctrl_f(3)},
       "#1 position 12,40"},
      {"not asked: a key as ever", {}, {CSI "1;2R"}, {shift_f(3)}, "(none)"},
      {"only a row and a column make a position",
       {{AnswerKind::cursor_position}},
       {CSI "R" CSI "5R" CSI "1;2;3R" CSI "?1;2R" CSI "7;9R"},
       {f(3)},
       "#1 position 7,9"},
      {"a position given up on is still no key",
       {{AnswerKind::cursor_position}},
       {CSI "1;3R"
            "x"},
       {ch('x')},
       "(none)",
       true},
      {"where it should be: Ctrl-F3 typed meanwhile is the key",
       {{AnswerKind::cursor_position, console::Position{5, 10}}},
       {CSI "1;5R", CSI "5;10R"},
       {ctrl_f(3)},
       "#1 position 5,10"},
      {"where it should be, and it looks like Ctrl-F3",
       {{AnswerKind::cursor_position, console::Position{1, 5}}},
       {CSI "1;5R"},
       {},
       "#1 position 1,5"},
      {"elsewhere, but no key: the answer, saying where",
       {{AnswerKind::cursor_position, console::Position{5, 10}}},
       {CSI "6;10R"},
       {},
       "#1 position 6,10"},
      {"a status and a position, each to its own",
       {{AnswerKind::status}, {AnswerKind::cursor_position}},
       {CSI "3;4R" CSI "0n"},
       {},
       "#2 position 3,4; #1 status 0"},

      // DECRQSS for DECSCUSR is answered DCS 1 $ r n SP q ST; DCS 0 $ r ST
      // says the terminal has no style to give.
      {"style", {{AnswerKind::cursor_style}}, {ESC "P1$r3 q" ESC "\\"}, {}, "#1 style 3"},
      {"style in pieces",
       {{AnswerKind::cursor_style}},
       {ESC "P", "1$r", "0 q" ESC, "\\"},
       {},
       "#1 style 0"},
      {"style ended by BEL",
       {{AnswerKind::cursor_style}},
       {ESC "Px" ESC "]0;title\a" ESC "P1$r4 q\a"},
       {alt('p'), ch('x')},
       "#1 style 4"},
      {"no style to give", {{AnswerKind::cursor_style}}, {ESC "P0$r" ESC "\\"}, {}, "#1 style -1"},
      {"a style DECSCUSR has not",
       {{AnswerKind::cursor_style}},
       {ESC "P1$r9 q" ESC "\\"},
       {},
       "#1 style -1"},
      {"the answer to another request",
       {{AnswerKind::cursor_style}},
       {ESC "P1$r0m" ESC "\\"},
       {},
       "#1 style -1"},
      {"another string is none",
       {{AnswerKind::cursor_style}},
       {ESC "P>|xterm(390)" ESC "\\"
            "x"},
       {ch('x')},
       "(none)",
       false,
       true},
      {"style not asked for",
       {},
       {ESC "P1$r3 q" ESC "\\"
            "x"},
       {ch('x')},
       "(none)"},

      // The palette's colour 9 is answered OSC 4 ; 9 ; rgb:R/G/B, with as
      // many hex digits a part as the terminal keeps, ended as it likes.
      {"colour",
       {{AnswerKind::palette_colour}},
       {ESC "]4;9;rgb:ffff/5555/5454" ESC "\\"},
       {},
       "#1 colour 65535,21845,21588"},
      {"colour ended by BEL, two digits a part, keys around it",
       {{AnswerKind::palette_colour}},
       {"a" ESC "]4;9;rgb:ff/55/00\a"
        "b"},
       {ch('a'), ch('b')},
       "#1 colour 65535,21845,0"},
      {"colour in pieces",
       {{AnswerKind::palette_colour}},
       {ESC "]", "4;9;rgb:f", "/8/0" ESC, "\\"},
       {},
       "#1 colour 65535,34952,0"},
      {"another colour, or no colour, is none",
       {{AnswerKind::palette_colour}},
       {ESC "]4;1;rgb:cdcd/0000/0000\a" ESC "]4;9;rgb:ff/55\a" ESC "]4;9;rgb:ff/55/5g\a" ESC
            "]4;9;rgb:12345/0/0\a" ESC "]10;rgb:0/0/0\a"
            "x"},
       {ch('x')},
       "(none)",
       false,
       true},
      {"colour not asked for",
       {},
       {ESC "]4;9;rgb:ffff/5555/5555" ESC "\\"
            "x"},
       {ch('x')},
       "(none)"},
      {"colour late, after its asker gave up",
       {{AnswerKind::palette_colour}},
       {ESC "]4;9;rgb:ffff/5555/5555\a"
            "x"},
       {ch('x')},
       "(none)",
       true},
  };
  for (const AnswerCase& c : cases) {
    // Byte by byte also cuts every feed at places the row does not name, and the outcome must be
    // the same.
    for (bool bytewise : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (bytewise ? ", byte by byte" : ""));
      // A new decoder each time, since the expected texts count on the first question being number
      // 1.
      KeyDecoder decoder;
      for (const Asked& a : c.asked) {
        const std::uint32_t question = decoder.expect(a.kind, a.at);
        // Given up before any bytes arrive. The question still stands in the decoder, so that the
        // late answer is recognised and swallowed; in the position row, 1;3R would otherwise come
        // out as Alt-F3.
        if (c.given_up) decoder.give_up(question);
      }
      std::deque<Key> keys;
      std::deque<Answer> answers;
      for (const std::string& feed : c.feeds) {
        if (bytewise) {
          for (char b : feed) decoder.feed(std::string_view(&b, 1), keys, answers);
        } else {
          decoder.feed(feed, keys, answers);
        }
      }
      EXPECT_EQ(show({keys.begin(), keys.end()}), show(c.keys));
      EXPECT_EQ(show_answers(answers), c.answers);
      // In the rows given up on, this expects false: the late bytes have closed the question, even
      // though no answer was handed out.
      EXPECT_EQ(decoder.awaiting(), c.awaiting);
      // No timeout is run in these cases, so every row has to end on a complete key, answer or
      // dropped sequence.
      EXPECT_FALSE(decoder.holding());
    }
  }
}

// Shows the difference between the two ways of dropping a question. After give_up() it is still
// awaited and would swallow its late answer; after forget() nothing is awaited and the same bytes,
// CSI 1;3R, are Alt-F3 once more.
TEST(KeyDecoderAnswers, AQuestionForgottenLeavesItsBytesToBeKeys) {
  KeyDecoder decoder;
  std::deque<Key> keys;
  std::deque<Answer> answers;
  const std::uint32_t question = decoder.expect(AnswerKind::cursor_position);
  decoder.give_up(question);
  EXPECT_TRUE(decoder.awaiting(AnswerKind::cursor_position));
  decoder.forget(question);
  EXPECT_FALSE(decoder.awaiting());
  decoder.feed(CSI "1;3R", keys, answers);
  EXPECT_EQ(show({keys.begin(), keys.end()}), show({alt_f(3)}));
  EXPECT_EQ(show_answers(answers), "(none)");
}

TEST(KeyDecoderAnswers, AFullBookOfQuestionsMakesRoomWithTheOldest) {
  // The questions given up on go first, then the oldest still due.
  KeyDecoder decoder;
  // Question 1, given up on at once. While it stands, a position report would be swallowed and not
  // read as a key.
  const std::uint32_t lost = decoder.expect(AnswerKind::cursor_position);
  decoder.give_up(lost);
  // These are questions 2 to 21, more than the decoder keeps, so some must go. Their answers are
  // not due for anything but a status, which leaves 1;3R to show whether question 1 is still
  // there.
  for (int i = 0; i < 20; ++i) decoder.expect(AnswerKind::status);
  std::deque<Key> keys;
  std::deque<Answer> answers;
  decoder.feed(CSI "1;3R", keys, answers);
  // Alt-F3 proves that question 1 was pushed out, since a question given up on would still have
  // taken these bytes.
  EXPECT_EQ(show({keys.begin(), keys.end()}), show({alt_f(3)}));
  decoder.feed(CSI "0n", keys, answers);
  ASSERT_EQ(answers.size(), 1u);
  // A status answer goes to the oldest status question still kept, so its number shows where the
  // cut fell: 14 to 21 are eight questions, and 2 to 13 are gone.
  EXPECT_EQ(answers.front().question, 14u);  // of 2-21, the eight newest remain
}

}  // namespace
