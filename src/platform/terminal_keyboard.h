// Keys from a terminal in raw mode: bytes are read when poll(2) says they
// are there and handed to the key decoder; signals are acted on here. The
// same waits send the terminal what its writer still holds, as the
// terminal makes room for it.
#pragma once

#include <functional>
#include <optional>

#include "console/ports.h"
#include "platform/busy_wait.h"
#include "platform/key_decoder.h"
#include "platform/terminal_writer.h"

namespace platform {

class TerminalKeyboard : public console::Keyboard, public BusyWait {
 public:
  TerminalKeyboard(int fd, Charset charset, console::Clocks& clocks);

  void wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) override;
  // While the interpreter runs: keys are read and decoded as they come and
  // held, in order, for the next wait.
  void wait_for_event() override;

  // Reads the reply to a cursor position query already sent; keys typed
  // before and after it go to `typed`. nullopt when no reply came in `limit`.
  // A request to end, or to stop, waits for the reply (or the limit), so
  // that it never reaches whoever has the terminal next.
  std::optional<console::Position> read_cursor_report(std::deque<console::Key>& typed,
                                                      console::Nanos limit);

  // The writer whose bytes the waits send on; none when the output is not
  // the terminal.
  void set_output(TerminalWriter* output) { output_ = output; }

  std::function<void()> on_resize;
  std::function<void()> on_continue;
  std::function<void()> on_stop;

 private:
  // Reads what the terminal has sent, waiting at most until `until`
  // (nullopt: no limit). Acts on signals; `answering`: a query is pending,
  // and a request to end or to stop waits for its reply. Returns when
  // anything happened.
  void pump(std::deque<console::Key>& queue, std::optional<console::Nanos> until, bool answering = false);
  void take_held(std::deque<console::Key>& queue);

  int fd_;
  TerminalWriter* output_ = nullptr;
  KeyDecoder decoder_;
  console::Clocks& clocks_;
  std::optional<console::Nanos> escape_deadline_;
  std::deque<console::Key> held_;  // typed while the interpreter ran
};

}  // namespace platform
