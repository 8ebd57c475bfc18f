#include "windows/console_control.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "console/termination.h"

namespace platform::control {
namespace {

std::atomic<bool> ctrl_c{false}, ctrl_break{false}, running{false};
// A Ctrl-C or Ctrl-Break the console gave the interpreter too.
std::atomic<bool> passed_on{false};
HANDLE wake = nullptr;
HANDLE done = nullptr;
// The system ends the process some seconds after a close event's handler
// was called; the program is done well before.
constexpr DWORD close_wait_ms = 4000;
constexpr DWORD events_at_a_time = 64;

// The watched input's events counted against the Ctrl-Cs the handler
// notes, under one lock: a count the handler takes always matches the
// events take_input() has taken.
std::mutex input_lock;
HANDLE watched = nullptr;
std::uint64_t events_taken = 0;
std::deque<std::uint64_t> ctrl_c_places;  // the number of events before each

void note_ctrl_c() {
  {
    const std::lock_guard lock(input_lock);
    DWORD waiting = 0;
    if (watched == nullptr || !GetNumberOfConsoleInputEvents(watched, &waiting))
      ctrl_c = true;
    else
      ctrl_c_places.push_back(events_taken + waiting);
  }
  SetEvent(wake);
}

INPUT_RECORD ctrl_c_event() {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  key.bKeyDown = TRUE;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = 'C';
  key.uChar.UnicodeChar = 3;
  key.dwControlKeyState = LEFT_CTRL_PRESSED;
  return record;
}

BOOL WINAPI handler(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
      if (running)
        passed_on = true;
      else
        note_ctrl_c();
      return TRUE;
    case CTRL_BREAK_EVENT:
      (running ? passed_on : ctrl_break) = true;
      break;
    default:  // close, logoff, shutdown: end as a terminating signal ends it
      console::request_termination();
      SetEvent(wake);
      WaitForSingleObject(done, close_wait_ms);
      return TRUE;
  }
  SetEvent(wake);
  return TRUE;
}

}  // namespace

void install() {
  if (wake != nullptr) return;
  wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(handler, TRUE);
}

HANDLE wake_event() { return wake; }
bool take_ctrl_c() { return ctrl_c.exchange(false); }
bool take_ctrl_break() { return ctrl_break.exchange(false); }

void watch_input(HANDLE input) {
  const std::lock_guard lock(input_lock);
  watched = input;
  events_taken = 0;
  ctrl_c_places.clear();
}

bool take_input(HANDLE input, std::vector<INPUT_RECORD>& events) {
  const std::lock_guard lock(input_lock);
  DWORD waiting = 0;
  INPUT_RECORD records[events_at_a_time];
  DWORD got = 0;
  if (!GetNumberOfConsoleInputEvents(input, &waiting)) return false;
  if (waiting > 0 &&
      !ReadConsoleInputW(input, records, waiting < events_at_a_time ? waiting : events_at_a_time,
                         &got))
    return false;
  const bool counted = input == watched;
  for (DWORD i = 0; i < got; ++i) {
    for (; counted && !ctrl_c_places.empty() && ctrl_c_places.front() <= events_taken;
         ctrl_c_places.pop_front())
      events.push_back(ctrl_c_event());
    events.push_back(records[i]);
    if (counted) ++events_taken;
  }
  // With nothing left waiting, every Ctrl-C noted came before whatever is
  // still to come, also where other events it counted went elsewhere.
  DWORD left = 0;
  const bool emptied = !GetNumberOfConsoleInputEvents(input, &left) || left == 0;
  for (; counted && !ctrl_c_places.empty() && (emptied || ctrl_c_places.front() <= events_taken);
       ctrl_c_places.pop_front())
    events.push_back(ctrl_c_event());
  return true;
}

void set_interpreter_running(bool value) {
  if (value) passed_on = false;
  running = value;
}
bool interpreter_interrupted() { return passed_on; }
void ended() {
  if (done != nullptr) SetEvent(done);
}

}  // namespace platform::control
