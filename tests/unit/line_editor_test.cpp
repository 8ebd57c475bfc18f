// The line editor on its own: key sequences and the line, edit position,
// insert mode and beeps they leave. Keys are written as text: plain bytes
// type themselves, {Name} is an extended key, {^X} a Ctrl-letter byte and
// {#n} the byte n.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using console::EditResult;
using console::Key;
using console::LineEditor;
namespace scan = console::scan;

// Turns the notation into keys in one pass. A plain byte stands for itself, so an opening brace
// has to be written {#123}. The map is built on the first call and kept; std::less<> lets it be
// searched with a string_view without making a std::string.
std::vector<Key> keys(std::string_view text) {
  static const std::map<std::string, Key, std::less<>> named = {
      {"Left", Key::extended(scan::left)},         {"Right", Key::extended(scan::right)},
      {"Home", Key::extended(scan::home)},         {"End", Key::extended(scan::end)},
      {"CtrlLeft", Key::extended(scan::ctrl_left)}, {"CtrlRight", Key::extended(scan::ctrl_right)},
      {"CtrlEnd", Key::extended(scan::ctrl_end)},   {"Ins", Key::extended(scan::insert)},
      {"Del", Key::extended(scan::del)},           {"Up", Key::extended(scan::up)},
      {"Down", Key::extended(scan::down)},         {"PgUp", Key::extended(scan::page_up)},
      {"PgDn", Key::extended(scan::page_down)},    {"CtrlHome", Key::extended(scan::ctrl_home)},
      {"CtrlPgUp", Key::extended(scan::ctrl_page_up)},
      {"CtrlPgDn", Key::extended(scan::ctrl_page_down)},
      {"ShiftTab", Key::extended(scan::shift_tab)}, {"Ctrl2", Key::extended(scan::ctrl_2)},
      {"F1", Key::extended(scan::f1)},             {"F10", Key::extended(scan::f1 + 9)},
      {"ShiftF1", Key::extended(scan::shift_f1)},  {"CtrlF1", Key::extended(scan::ctrl_f1)},
      {"AltF10", Key::extended(scan::alt_f1 + 9)}, {"Alt1", Key::extended(scan::alt_1)},
      {"AltA", Key::extended(scan::alt_letter('a'))},
      {"Break", Key::ctrl_break()},
  };
  std::vector<Key> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') {
      out.push_back(Key::character(static_cast<std::uint8_t>(text[i])));
      continue;
    }
    const std::size_t close = text.find('}', i);
    // The name is what lies between the braces, so each { in the text needs its }.
    const std::string_view name = text.substr(i + 1, close - i - 1);
    // Masking with 0x1f turns the letter into its control byte: H is 0x48 and gives 8. {#29} is
    // read as a decimal number instead. Any other name must be in the map, and an unknown one
    // throws, so that a misspelt key in a table fails the test.
    if (name.size() == 2 && name[0] == '^')
      out.push_back(Key::character(static_cast<std::uint8_t>(name[1] & 0x1f)));
    else if (name[0] == '#')
      out.push_back(Key::character(static_cast<std::uint8_t>(std::stoi(std::string(name.substr(1))))));
    else if (auto it = named.find(name); it != named.end())
      out.push_back(it->second);
    else
      throw std::invalid_argument("unknown key " + std::string(name));
    // The loop's own ++i then steps past the closing brace.
    i = close;
  }
  return out;
}

struct Outcome {
  int beeps = 0;
  bool enter = false;
  bool broken = false;
};

// Applies the keys in order and sums up the results: beeps are counted, while enter and broken
// stay set once any key has set them. first_changed is not carried over, so tests that need it
// call apply themselves.
Outcome run(LineEditor& editor, std::string_view text) {
  Outcome outcome;
  for (Key key : keys(text)) {
    const EditResult result = editor.apply(key);
    // beep converts to 0 or 1, so this counts the keys that beeped.
    outcome.beeps += result.beep;
    outcome.enter |= result.enter;
    outcome.broken |= result.broken;
  }
  return outcome;
}

struct EditCase {
  const char* keys;
  const char* line;
  std::size_t position;
  bool insert;
  int beeps;
};
// Googletest finds this by argument-dependent lookup and prints the key text for a failing row;
// otherwise it would dump the bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.keys; }

class LineEditorKeys : public testing::TestWithParam<EditCase> {};

TEST_P(LineEditorKeys, LeaveLinePositionAndMode) {
  const EditCase& c = GetParam();
  LineEditor editor;
  const Outcome outcome = run(editor, c.keys);
  EXPECT_EQ(editor.line(), c.line);
  EXPECT_EQ(editor.position(), c.position);
  EXPECT_EQ(editor.insert_mode(), c.insert);
  EXPECT_EQ(outcome.beeps, c.beeps);
  // No row in the table contains a key that ends or breaks the line, so either flag would be a
  // mistake in the editor.
  EXPECT_FALSE(outcome.enter);
  EXPECT_FALSE(outcome.broken);
}

// The insert column shows which keys end insert mode: Right, Home, End, the word moves, Ctrl-E and
// Ctrl-U do, while Backspace, Del and Tab keep it. In "ab-cd  " Ctrl-Left starts at 7, goes back
// over the blanks to 5 and over cd to 3. In "a1-B2 .x" Ctrl-Right starts at 1, passes the rest of
// a1 to 2 and the dash to 3.
const EditCase edit_cases[] = {
    // Typing: overwrite, and insert pushing in before the byte there.
    {"abc", "abc", 3, false, 0},
    {"abc{Home}X", "Xbc", 1, false, 0},
    {"abc{Home}{Ins}X", "Xabc", 1, true, 0},
    {"abc{Left}{Left}{^R}XY", "aXYbc", 3, true, 0},
    {"ab{Ins}{Ins}{Home}X", "Xb", 1, false, 0},
    // The typed control bytes, and 255.
    {"{^A}{^D}{^O}{^P}{^Q}{^S}{^V}{^W}{^X}{^Y}{^Z}{#255}",
     "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\xff", 12, false, 0},
    // Backspace: the byte before; at 0, the byte at the position.
    {"abc{^H}", "ab", 2, false, 0},
    {"abc{Left}{^H}", "ac", 1, false, 0},
    {"abc{Home}{^H}", "bc", 0, false, 0},
    {"{^H}", "", 0, false, 0},
    {"abc{Home}{Ins}{^H}", "bc", 0, true, 0},
    // Del: the byte at the position; nothing at the end.
    {"abc{Home}{Del}", "bc", 0, false, 0},
    {"abc{Del}", "abc", 3, false, 0},
    {"abc{Left}{Ins}{Del}", "ab", 2, true, 0},
    // Left and Right; Right at the end types a blank; the control-byte forms.
    {"abc{Left}{Left}", "abc", 1, false, 0},
    {"{Left}", "", 0, false, 0},
    {"abc{Home}{Right}", "abc", 1, false, 0},
    {"ab{Right}{Right}", "ab  ", 4, false, 0},
    {"ab{Ins}{Right}", "ab ", 3, false, 0},
    {"abc{#29}{#29}{#28}", "abc", 2, false, 0},
    {"ab{#28}", "ab ", 3, false, 0},
    // Home and End, and Ctrl-K and Ctrl-N.
    {"abc{Home}", "abc", 0, false, 0},
    {"abc{Home}{End}", "abc", 3, false, 0},
    {"abc{^K}", "abc", 0, false, 0},
    {"abc{^K}{^N}", "abc", 3, false, 0},
    {"abc{Ins}{Home}", "abc", 0, false, 0},
    {"abc{Home}{Ins}{End}", "abc", 3, false, 0},
    // Word moves: a word is a run of letters and digits.
    {"one two{CtrlLeft}", "one two", 4, false, 0},
    {"one two{CtrlLeft}{CtrlLeft}", "one two", 0, false, 0},
    {"ab-cd  {CtrlLeft}", "ab-cd  ", 3, false, 0},
    {"one two{Left}{CtrlLeft}", "one two", 4, false, 0},
    {"  ..{CtrlLeft}", "  ..", 0, false, 0},
    {"one two{Home}{CtrlRight}", "one two", 4, false, 0},
    {"one two{Home}{CtrlRight}{CtrlRight}", "one two", 7, false, 0},
    {"a1-B2 .x{Home}{Right}{CtrlRight}", "a1-B2 .x", 3, false, 0},
    {"one two{Home}{^F}{^B}", "one two", 0, false, 0},
    {"one{Ins}{CtrlLeft}", "one", 0, false, 0},
    {"one{Home}{Ins}{CtrlRight}", "one", 3, false, 0},
    // Ctrl-End deletes to the end; Esc and Ctrl-U delete the line.
    {"abcdef{Left}{Left}{Left}{CtrlEnd}", "abc", 3, false, 0},
    {"abc{Home}{Ins}{^E}", "", 0, false, 0},
    {"abc{#27}", "", 0, false, 0},
    {"abc{Left}{Ins}{^U}", "", 0, false, 0},
    {"abc{#27}x", "x", 1, false, 0},
    // Tab: blanks to the next multiple of 8 of the position, 1 to 8.
    {"{#9}", "        ", 8, false, 0},
    {"abc{^I}", "abc     ", 8, false, 0},
    {"abcdefg{#9}x", "abcdefg x", 9, false, 0},
    {"abcdefgh{#9}", "abcdefgh        ", 16, false, 0},
    {"abcdefghij{Home}{#9}", "        ij", 8, false, 0},
    {"ab{Home}{Ins}{#9}", "        ab", 8, true, 0},
    // Ctrl-Enter and F1-F10 do nothing; Ctrl-J switches insert mode off.
    {"ab{#10}", "ab", 2, false, 0},
    {"ab{Ins}{#10}", "ab", 2, false, 0},
    {"ab{F1}{F10}", "ab", 2, false, 0},
    {"ab{Ins}{F1}", "ab", 2, true, 0},
    // Ctrl-T switches the function-key line; the line stays as it was.
    {"ab{Ins}{^T}", "ab", 2, true, 0},
    // Every other key beeps and changes nothing, insert mode included.
    {"ab{Up}{Down}{PgUp}{PgDn}", "ab", 2, false, 4},
    {"ab{Ins}{CtrlHome}{CtrlPgUp}{CtrlPgDn}{ShiftTab}", "ab", 2, true, 4},
    {"ab{^G}{^L}{#30}{#31}", "ab", 2, false, 4},
    {"ab{Ctrl2}{AltA}{Alt1}{ShiftF1}{CtrlF1}{AltF10}", "ab", 2, false, 6},
};

// Without this the TEST_P above would have no values to run with; each row becomes a test of its
// own.
INSTANTIATE_TEST_SUITE_P(Table, LineEditorKeys, testing::ValuesIn(edit_cases));

TEST(LineEditorEnd, EnterAndCtrlEnterSwitchInsertModeOff) {
  LineEditor editor;
  // Insert mode is switched on first so that Enter has something to switch off, and the position
  // is set to 0 to show that Enter leaves it alone.
  run(editor, "abc{Home}{Ins}");
  const EditResult result = editor.apply(Key::character(13));
  EXPECT_TRUE(result.enter);
  EXPECT_FALSE(result.first_changed);
  EXPECT_FALSE(editor.insert_mode());
  EXPECT_EQ(editor.position(), 0u);
  EXPECT_EQ(editor.line(), "abc");
}

TEST(LineEditorEnd, CtrlCAndCtrlBreakBreak) {
  // Byte 3 and the separate break key have to give the same result. The editor is new in each
  // round, so the first break cannot affect the second.
  for (Key key : {Key::character(3), Key::ctrl_break()}) {
    LineEditor editor;
    run(editor, "ab");
    const EditResult result = editor.apply(key);
    EXPECT_TRUE(result.broken);
    EXPECT_EQ(editor.line(), "ab");
  }
}

TEST(LineEditorEnd, CtrlTToggles) {
  LineEditor editor;
  EXPECT_FALSE(editor.function_key_line());
  run(editor, "{^T}");
  EXPECT_TRUE(editor.function_key_line());
  // The typed x shows that the switch keeps its state while the line is edited.
  run(editor, "x{^T}");
  EXPECT_FALSE(editor.function_key_line());
}

// What the prompt rewrites: from the first byte that changed.
struct ChangeCase {
  const char* before;
  const char* key;
  // Index of the first byte that differs after the key, or nullopt when the line stays the same,
  // as when the key just moves the position or beeps.
  std::optional<std::size_t> first_changed;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.before << " then " << c.key; }

class LineEditorChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(LineEditorChange, ReportsFirstChangedByte) {
  const ChangeCase& c = GetParam();
  LineEditor editor;
  run(editor, c.before);
  const std::vector<Key> key = keys(c.key);
  // ASSERT, because key[0] is read next and an empty list has no such element.
  ASSERT_EQ(key.size(), 1u);
  EXPECT_EQ(editor.apply(key[0]).first_changed, c.first_changed);
}

// After "abcd" and two Lefts the position is 2, so x replaces the c and the change starts at 2.
// Backspace at the end removes byte 3. Right at the end adds a blank at 4, but one step further
// left it is a mere move and reports nothing.
const ChangeCase change_cases[] = {
    {"abcd{Left}{Left}", "x", 2},
    {"abcd{Home}{Ins}", "x", 0},
    {"abcd", "{^H}", 3},
    {"abcd{Home}", "{^H}", 0},
    {"abcd{Left}", "{Del}", 3},
    {"abcd{Left}{Left}", "{CtrlEnd}", 2},
    {"abcd{Left}", "{#27}", 0},
    {"abcd", "{Right}", 4},
    {"ab", "{#9}", 2},
    {"abcd", "{Del}", std::nullopt},
    {"", "{#27}", std::nullopt},
    {"", "{^H}", std::nullopt},
    {"abcd{Left}", "{Right}", std::nullopt},
    {"abcd", "{Up}", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, LineEditorChange, testing::ValuesIn(change_cases));

// The 255-byte limit, for single bytes, Right at the end, Tab and groups.
class LineEditorLimit : public testing::Test {
 protected:
  // ASSERT needs a function that returns void, and a failure leaves this helper without stopping
  // the test that called it.
  void fill(std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) editor.apply(Key::character('a'));
    ASSERT_EQ(editor.line().size(), length);
  }
  LineEditor editor;
};

TEST_F(LineEditorLimit, The256thByteBeepsAndChangesNothing) {
  fill(255);
  const EditResult result = editor.apply(Key::character('b'));
  EXPECT_TRUE(result.beep);
  EXPECT_FALSE(result.first_changed);
  EXPECT_EQ(editor.line(), std::string(255, 'a'));
  EXPECT_EQ(editor.position(), 255u);
  // At the end of a full line both Right and Tab would have to add blanks, so each is refused with
  // one beep.
  EXPECT_EQ(run(editor, "{Right}{#9}").beeps, 2);
  EXPECT_EQ(editor.line().size(), 255u);
}

TEST_F(LineEditorLimit, OverwritingAFullLineIsAllowedInsertingIsNot) {
  fill(255);
  EXPECT_EQ(run(editor, "{Home}b").beeps, 0);
  EXPECT_EQ(editor.line(), "b" + std::string(254, 'a'));
  // Overwriting b kept the length at 255; inserting c would make it 256. After the refusal the
  // position is still 1, just behind the b.
  EXPECT_EQ(run(editor, "{Ins}c").beeps, 1);
  EXPECT_EQ(editor.line(), "b" + std::string(254, 'a'));
  EXPECT_EQ(editor.position(), 1u);
}

TEST_F(LineEditorLimit, TabThatWouldPassTheLimitIsRefusedWhole) {
  fill(250);  // position 250: a tab would add 6 blanks
  // The next multiple of 8 after 250 is 256, one past the limit. The five blanks that would fit
  // are not put in either.
  const EditResult result = editor.apply(Key::character(9));
  EXPECT_TRUE(result.beep);
  EXPECT_EQ(editor.line().size(), 250u);
  // In overwrite mode these four blanks replace bytes already in the line, so its length stays at
  // 250.
  EXPECT_EQ(run(editor, "{Left}{Left}{Left}{Left}{Left}{Left}{#9}").beeps, 0);  // 244 + 4 ends at 248
  EXPECT_EQ(editor.line().size(), 250u);
  EXPECT_EQ(editor.position(), 248u);
}

TEST_F(LineEditorLimit, GroupIsPutInAtOnceOrRefusedWhole) {
  fill(240);
  // 240 and the 15 bytes of the group make 255, which is still allowed.
  EditResult result = editor.apply_group("0123456789abcde");  // 255 exactly
  EXPECT_FALSE(result.beep);
  EXPECT_EQ(result.first_changed, 240u);
  EXPECT_EQ(editor.line().size(), 255u);

  // The fixture's editor is full by now, so the refusal is tried on a second one, where 250 and 10
  // would make 260. Not even the five bytes that fit may go in.
  LineEditor other;
  for (int i = 0; i < 250; ++i) other.apply(Key::character('a'));
  result = other.apply_group("0123456789");  // would be 260
  EXPECT_TRUE(result.beep);
  EXPECT_FALSE(result.first_changed);
  EXPECT_EQ(other.line(), std::string(250, 'a'));
}

TEST_F(LineEditorLimit, GroupFollowsInsertMode) {
  // Left puts the position at 2, so X replaces the c and Y extends the line: abXY. After Home and
  // Ins the next group is pushed in before the a instead, and the position ends behind it at 2.
  run(editor, "abc{Left}");
  EXPECT_EQ(editor.apply_group("XY").first_changed, 2u);
  EXPECT_EQ(editor.line(), "abXY");
  run(editor, "{Home}{Ins}");
  editor.apply_group("12");
  EXPECT_EQ(editor.line(), "12abXY");
  EXPECT_EQ(editor.position(), 2u);
}

TEST(LineEditorTyped, AcceptsExactlyTheTypedBytes) {
  // The accepted control bytes are collected in ascending order and compared as one string, so a
  // byte wrongly accepted and a byte wrongly refused both show up.
  std::string typed;
  for (int b = 1; b < 32; ++b)
    if (LineEditor::is_typed_byte(Key::character(static_cast<std::uint8_t>(b)))) typed += static_cast<char>(b);
  EXPECT_EQ(typed, std::string("\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a"));
  EXPECT_TRUE(LineEditor::is_typed_byte(Key::character(32)));
  EXPECT_TRUE(LineEditor::is_typed_byte(Key::character(255)));
  // The code of a letter is not enough: an extended key with the same code is not typed text.
  EXPECT_FALSE(LineEditor::is_typed_byte(Key::extended('a')));
  EXPECT_FALSE(LineEditor::is_typed_byte(Key::ctrl_break()));
}

}  // namespace
