#include "windows/console_keyboard.h"

#include <vector>

#include "console/termination.h"
#include "windows/console_control.h"
#include "windows/console_keys.h"

namespace platform {
namespace {

constexpr DWORD raw_mode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

DWORD timeout_ms(console::Nanos now, std::optional<console::Nanos> until) {
  if (!until) return INFINITE;
  if (*until <= now) return 0;
  // Round up, so the wait never ends before its time.
  const auto ms = (*until - now + console::Nanos{999'999}) / console::Nanos{1'000'000};
  // The cap costs nothing: wait() works out the time left again on each turn, so a longer wait
  // takes several sleeps.
  return ms > 60'000 ? 60'000 : static_cast<DWORD>(ms);
}

}  // namespace

ConsoleKeyboard::ConsoleKeyboard(HANDLE input, console::Clocks& clocks)
    : input_(input), clocks_(clocks) {
  have_mode_ = GetConsoleMode(input_, &saved_mode_) != 0;
  control::watch_input(input_);
  take_back();
}

ConsoleKeyboard::~ConsoleKeyboard() {
  control::watch_input(nullptr);
  lend();
}

void ConsoleKeyboard::lend() {
  if (have_mode_) SetConsoleMode(input_, saved_mode_);
}

void ConsoleKeyboard::take_back() {
  // Quick edit would take mouse clicks for a selection and hold the program.
  if (have_mode_) SetConsoleMode(input_, raw_mode);
}

bool ConsoleKeyboard::read_events(std::deque<console::Key>& queue) {
  std::vector<INPUT_RECORD> records;
  if (!control::take_input(input_, records)) throw console::Terminated{};
  for (const INPUT_RECORD& record : records) {
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      resized_ = true;
      if (on_resize) on_resize();
      continue;
    }
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    ConsoleKeyEvent event;
    event.down = k.bKeyDown != 0;
    event.virtual_key = k.wVirtualKeyCode;
    event.scan_code = k.wVirtualScanCode;
    event.character = static_cast<char16_t>(k.uChar.UnicodeChar);
    event.control_state = k.dwControlKeyState;
    if (const auto key = key_of(event)) {
      // A held key repeats.
      for (WORD n = 0; n < (k.wRepeatCount ? k.wRepeatCount : 1); ++n) queue.push_back(*key);
    }
  }
  return !records.empty();
}

void ConsoleKeyboard::wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) {
  const std::size_t before = queue.size();
  resized_ = false;
  for (;;) {
    console::check_requests();
    // Ctrl-Break comes at once, as a SIGINT does on Linux; a Ctrl-C the
    // handler was given comes among the key events, in its place.
    if (control::take_ctrl_break()) queue.push_back(console::Key::ctrl_break());
    read_events(queue);
    // A new size may show the screen now, or no longer: keys waiting for it
    // are looked at again.
    if (queue.size() > before || resized_) return;
    const console::Nanos now = clocks_.monotonic();
    if (until && now >= *until) return;
    HANDLE handles[2] = {input_, control::wake_event()};
    const DWORD result =
        WaitForMultipleObjects(handles[1] ? 2 : 1, handles, FALSE, timeout_ms(now, until));
    if (result == WAIT_FAILED) throw console::Terminated{};
  }
}

}  // namespace platform
