#include "windows/stream_io.h"

#include "console/failure.h"
#include "console/screen.h"
#include "console/termination.h"
#include "windows/console_control.h"

namespace platform {
namespace {
// Output is held back only up to this much, and never across a wait.
constexpr std::size_t stream_buffer_size = 64 * 1024;
// Bytes taken from the input at a time; the rest waits in the pipe.
constexpr DWORD read_chunk = 256;
// How often a wait with a limit looks at a pipe.
constexpr DWORD pipe_look_ms = 10;
}  // namespace

StreamKeyboard::StreamKeyboard(HANDLE input, console::Clocks& clocks) : input_(input), clocks_(clocks) {
  set_stream(true);
  pipe_ = GetFileType(input_) == FILE_TYPE_PIPE;
}

bool StreamKeyboard::bytes_waiting() {
  if (!pipe_) return true;
  DWORD available = 0;
  // A pipe whose writer has gone says so: the read then finds its end.
  if (!PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr)) return true;
  return available > 0;
}

void StreamKeyboard::wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) {
  for (;;) {
    console::check_requests();
    if (control::take_ctrl_break() || control::take_ctrl_c()) {
      queue.push_back(console::Key::ctrl_break());
      return;
    }
    // The end of input ends the program only where a key is needed (a wait
    // without a limit) and none is left of those already read; a pause
    // just runs out.
    if (ended_ && !until) {
      if (queue.empty()) throw console::InputEnded{};
      return;
    }
    if (until && (ended_ || !bytes_waiting())) {
      if (clocks_.monotonic() >= *until) return;
      WaitForSingleObject(control::wake_event(), pipe_look_ms);
      continue;
    }
    unsigned char buffer[read_chunk];
    DWORD got = 0;
    if (!ReadFile(input_, buffer, sizeof buffer, &got, nullptr) || got == 0) {
      ended_ = true;
      continue;
    }
    for (DWORD i = 0; i < got; ++i) queue.push_back(console::Key::character(buffer[i]));
    return;
  }
}

StreamDisplay::StreamDisplay(HANDLE output) : output_(output) { set_stream(true); }

StreamDisplay::~StreamDisplay() {
  try {
    flush();
  } catch (const OutputClosed&) {
  }
}

void StreamDisplay::present(const console::Screen&, console::Damage& damage) {
  damage.clear();
  flush();
}

void StreamDisplay::write_stream(std::string_view bytes) {
  held_.append(bytes);
  if (held_.size() >= stream_buffer_size) flush();
}

void StreamDisplay::flush() {
  if (closed_ || held_.empty()) return;
  const char* at = held_.data();
  DWORD left = static_cast<DWORD>(held_.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(output_, at, left, &written, nullptr) || written == 0) {
      closed_ = true;
      held_.clear();
      throw OutputClosed{};
    }
    at += written;
    left -= written;
  }
  held_.clear();
}

}  // namespace platform
