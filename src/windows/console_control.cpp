#include "windows/console_control.h"

#include <atomic>

#include "console/termination.h"

namespace platform::control {
namespace {

std::atomic<bool> ctrl_c{false}, ctrl_break{false}, running{false};
HANDLE wake = nullptr;
HANDLE done = nullptr;
// The system ends the process some seconds after a close event's handler
// was called; the program is done well before.
constexpr DWORD close_wait_ms = 4000;

BOOL WINAPI handler(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
      if (!running) ctrl_c = true;
      break;
    case CTRL_BREAK_EVENT:
      if (!running) ctrl_break = true;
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
void set_interpreter_running(bool value) { running = value; }
void ended() {
  if (done != nullptr) SetEvent(done);
}

}  // namespace platform::control
