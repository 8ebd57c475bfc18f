// The console's key events as PC keys: the same keys the terminal's key
// decoder gives on Linux, from the virtual key, the character and the state
// of Shift, Ctrl and Alt; releases, keys alone and characters code page 437
// lacks give none. And the keyboard in a console of its own: a Ctrl-C that
// comes to the handler keeps its place among the keys typed.
#include "windows/console_keys.h"

#include <gtest/gtest.h>

#include "windows/fixtures.h"

namespace {

using console::Key;
using platform::ConsoleKeyEvent;
namespace scan = console::scan;
namespace state = platform::key_state;

ConsoleKeyEvent press(std::uint16_t vk, char16_t ch = 0, std::uint32_t control = 0) {
  ConsoleKeyEvent e;
  e.virtual_key = vk;
  e.character = ch;
  e.control_state = control;
  return e;
}

TEST(ConsoleKeys, PressesGiveThePcKeys) {
  const struct {
    ConsoleKeyEvent event;
    Key key;
  } cases[] = {
      {press('A', u'a'), Key::character('a')},
      {press('A', u'A', state::shift), Key::character('A')},
      {press(0x0D, u'\r'), Key::character(13)},
      {press(0x0D, u'\n', state::left_ctrl), Key::character(10)},  // Ctrl-Enter
      {press(0x1B), Key::character(27)},                           // Escape without its character
      {press(0x08, u'\b'), Key::character(8)},
      {press(0x09, u'\t'), Key::character(9)},
      {press(0x09, u'\t', state::shift), Key::extended(scan::shift_tab)},
      {press('C', 3, state::left_ctrl), Key::character(3)},    // Ctrl-C as a key
      {press('Z', 0, state::right_ctrl), Key::character(26)},  // Ctrl-letter without its character
      {press('2', 0, state::left_ctrl), Key::extended(scan::ctrl_2)},
      {press(0x03), Key::ctrl_break()},
      {press(0x70), Key::extended(scan::f1)},
      {press(0x74), Key::extended(scan::f1 + 4)},  // F5
      {press(0x79, 0, state::shift), Key::extended(scan::shift_f1 + 9)},
      {press(0x71, 0, state::left_ctrl), Key::extended(scan::ctrl_f1 + 1)},
      {press(0x72, 0, state::left_alt), Key::extended(scan::alt_f1 + 2)},
      {press(0x26, 0, state::enhanced), Key::extended(scan::up)},
      {press(0x28, 0, state::enhanced), Key::extended(scan::down)},
      {press(0x24, 0, state::enhanced), Key::extended(scan::home)},
      {press(0x23, 0, state::enhanced | state::left_ctrl), Key::extended(scan::ctrl_end)},
      {press(0x21, 0, state::enhanced | state::right_ctrl), Key::extended(scan::ctrl_page_up)},
      {press(0x25, 0, state::left_ctrl), Key::extended(scan::ctrl_left)},
      {press(0x2D, 0, state::enhanced), Key::extended(scan::insert)},
      {press(0x2E, 0, state::enhanced), Key::extended(scan::del)},
      {press('X', u'x', state::left_alt), Key::extended(scan::alt_letter('x'))},
      {press('1', u'1', state::left_alt), Key::extended(scan::alt_1)},
      {press('0', u'0', state::left_alt), Key::extended(scan::alt_1 + 9)},
      {press(0xBD, u'-', state::left_alt), Key::extended(scan::alt_minus)},
      {press(0xBB, u'=', state::left_alt), Key::extended(scan::alt_equals)},
      {press(0x2C, 0, state::left_ctrl), Key::extended(scan::ctrl_print_screen)},
      // The number pad with Num Lock on types digits.
      {press(0x26, u'8'), Key::character('8')},
      // Characters of code page 437, typed as Unicode.
      {press(0xDE, u'\u00e4'), Key::character(0x84)},
      {press(0, u'\u2591'), Key::character(0xB0)},
      // AltGr is Ctrl with Alt: its characters are typed ones.
      {press('Q', u'@', state::right_alt | state::left_ctrl), Key::character('@')},
  };
  for (const auto& c : cases) {
    const auto key = platform::key_of(c.event);
    ASSERT_TRUE(key) << "vk " << c.event.virtual_key;
    EXPECT_EQ(*key, c.key) << "vk " << c.event.virtual_key;
  }
}

TEST(ConsoleKeys, SomeEventsGiveNoKey) {
  ConsoleKeyEvent release = press('A', u'a');
  release.down = false;
  const ConsoleKeyEvent cases[] = {
      release,
      press(0x10, 0, state::shift),                        // Shift alone
      press(0x11, 0, state::left_ctrl),                    // Ctrl alone
      press(0x12, 0, state::left_alt),                     // Alt alone
      press(0x14),                                         // Caps Lock
      press(0x26, 0, state::enhanced | state::left_ctrl),  // Ctrl-Up: not a key of the system's
      press(0x7A),                                         // F11
      press(0, u'\u4e2d'),                                 // a character code page 437 lacks
      press(0, 0xD83D),                                    // half of a surrogate pair
  };
  for (const auto& c : cases) EXPECT_FALSE(platform::key_of(c)) << "vk " << c.virtual_key;
}

// A pseudo console, which wine has too: keys waiting in its input when a
// Ctrl-C is sent to its programs come before it, keys typed after it come
// after it, and a Ctrl-C with nothing waiting comes at once (as the
// stand-in child records them from the program's keyboard).
TEST(ConsoleKeyboard, ACtrlCKeepsItsPlaceAmongTheTypedKeys) {
  wintest::ScratchFolder dir;
  const std::wstring child = std::filesystem::path(wintest::child_path()).wstring();
  ASSERT_EQ(wintest::run_in_pseudo_console(L"\"" + child + L"\" keyorder \"" +
                                           (dir.path() / "keys").wstring() + L"\""),
            0u);
  EXPECT_EQ(dir.read("keys"), "a b ^C c ^C d\n");
}

}  // namespace
