/*
 * Maps one key event to at most one PC key and keeps nothing between events. The cases run in a
 * fixed order, and the first that fits wins: Ctrl-Break, function keys, navigation keys, Alt
 * combinations, a few Shift and Ctrl combinations, the control characters, and last the character
 * the console reports, through code page 437. Keys known by position come out as extended scan
 * codes, the others as characters.
 */
#include "windows/console_keys.h"

#include "console/cp437.h"

namespace platform {
namespace {

using console::Key;
namespace scan = console::scan;

// Virtual keys, as the console numbers them.
constexpr std::uint16_t vk_cancel = 0x03;  // Ctrl-Break
constexpr std::uint16_t vk_back = 0x08;
constexpr std::uint16_t vk_tab = 0x09;
constexpr std::uint16_t vk_return = 0x0D;
constexpr std::uint16_t vk_escape = 0x1B;
constexpr std::uint16_t vk_prior = 0x21;
constexpr std::uint16_t vk_next = 0x22;
constexpr std::uint16_t vk_end = 0x23;
constexpr std::uint16_t vk_home = 0x24;
constexpr std::uint16_t vk_left = 0x25;
constexpr std::uint16_t vk_up = 0x26;
constexpr std::uint16_t vk_right = 0x27;
constexpr std::uint16_t vk_down = 0x28;
constexpr std::uint16_t vk_snapshot = 0x2C;
constexpr std::uint16_t vk_insert = 0x2D;
constexpr std::uint16_t vk_delete = 0x2E;
constexpr std::uint16_t vk_f1 = 0x70;
constexpr std::uint16_t vk_f10 = 0x79;
constexpr std::uint16_t vk_oem_plus = 0xBB;  // the = key
constexpr std::uint16_t vk_oem_minus = 0xBD;

struct Navigation {
  std::uint16_t virtual_key;
  std::uint8_t plain, with_ctrl;  // 0: none
};
// Ctrl with a key whose second code is 0 gives no key at all, rather than the plain one.
constexpr Navigation navigation[] = {
    {vk_home, scan::home, scan::ctrl_home},       {vk_up, scan::up, 0},
    {vk_prior, scan::page_up, scan::ctrl_page_up}, {vk_left, scan::left, scan::ctrl_left},
    {vk_right, scan::right, scan::ctrl_right},     {vk_end, scan::end, scan::ctrl_end},
    {vk_down, scan::down, 0},                      {vk_next, scan::page_down, scan::ctrl_page_down},
    {vk_insert, scan::insert, 0},                  {vk_delete, scan::del, 0},
};

}  // namespace

std::optional<Key> key_of(const ConsoleKeyEvent& event) {
  if (!event.down) return std::nullopt;
  const std::uint16_t vk = event.virtual_key;
  const bool ctrl = event.control_state & (key_state::left_ctrl | key_state::right_ctrl);
  const bool alt = event.control_state & (key_state::left_alt | key_state::right_alt);
  const bool shift = event.control_state & key_state::shift;
  // Ctrl with Alt is AltGr on many keyboards: its characters are typed ones.
  const bool alt_only = alt && !ctrl;

  if (vk == vk_cancel) return Key::ctrl_break();
  // The function keys run in sequence in both numberings: Shift-F3 is 0x72, so n is 2 and the code
  // is shift_f1 + 2. Alt goes before Ctrl, and Ctrl before Shift.
  if (vk >= vk_f1 && vk <= vk_f10) {
    const auto n = static_cast<std::uint8_t>(vk - vk_f1);
    if (alt) return Key::extended(static_cast<std::uint8_t>(scan::alt_f1 + n));
    if (ctrl) return Key::extended(static_cast<std::uint8_t>(scan::ctrl_f1 + n));
    if (shift) return Key::extended(static_cast<std::uint8_t>(scan::shift_f1 + n));
    return Key::extended(static_cast<std::uint8_t>(scan::f1 + n));
  }
  // Leaving the loop by break, not return, lets a digit typed on the number pad reach the
  // character cases below.
  for (const Navigation& key : navigation) {
    if (key.virtual_key != vk) continue;
    // The number pad with Num Lock on types its digits instead.
    if (!(event.control_state & key_state::enhanced) && event.character != 0) break;
    if (alt) return std::nullopt;
    if (ctrl) return key.with_ctrl ? std::optional(Key::extended(key.with_ctrl)) : std::nullopt;
    return Key::extended(key.plain);
  }
  if (alt_only) {
    // The virtual keys of letters and digits equal their upper-case ASCII codes, whatever Shift or
    // Caps Lock say.
    if (vk >= 'A' && vk <= 'Z') return Key::extended(scan::alt_letter(static_cast<char>(vk)));
    if (vk >= '1' && vk <= '9') return Key::extended(static_cast<std::uint8_t>(scan::alt_1 + (vk - '1')));
    // The 0 key stands after 9 in the row, so it takes the tenth code, though its character comes
    // before '1'.
    if (vk == '0') return Key::extended(static_cast<std::uint8_t>(scan::alt_1 + 9));
    if (vk == vk_oem_minus) return Key::extended(scan::alt_minus);
    if (vk == vk_oem_plus) return Key::extended(scan::alt_equals);
    // Alt with another key gives nothing, not the key's plain character.
    return std::nullopt;
  }
  // Must come before the plain Tab below, which does not look at Shift.
  if (vk == vk_tab && shift) return Key::extended(scan::shift_tab);
  if (vk == vk_snapshot && ctrl) return Key::extended(scan::ctrl_print_screen);
  if (vk == '2' && ctrl && !alt) return Key::extended(scan::ctrl_2);
  // Keys whose character some consoles leave out.
  if (vk == vk_escape) return Key::character(27);
  if (vk == vk_return) return Key::character(ctrl ? 10 : 13);
  if (vk == vk_back) return Key::character(8);
  if (vk == vk_tab) return Key::character(9);
  // Ctrl-C gives 'C' - 'A' + 1 = 3, the character the keyboard also queues for the control
  // handler's Ctrl-C. With Alt held too, the key may be AltGr and its character is taken below.
  if (ctrl && !alt && vk >= 'A' && vk <= 'Z') return Key::character(static_cast<std::uint8_t>(vk - 'A' + 1));

  const char16_t c = event.character;
  if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;  // none, or half of a pair
  if (c < 0x80) return Key::character(static_cast<std::uint8_t>(c));
  // For example é, U+00E9, is byte 0x82 in code page 437.
  if (const auto byte = console::cp437::from_unicode(c)) return Key::character(*byte);
  return std::nullopt;
}

}  // namespace platform
