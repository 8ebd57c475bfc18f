// Keys from a terminal in raw mode: bytes are read when poll(2) says they
// are there and handed to the key decoder; signals are acted on here.
#pragma once

#include <functional>
#include <optional>

#include "console/ports.h"
#include "platform/key_decoder.h"

namespace platform {

class TerminalKeyboard : public console::Keyboard {
 public:
  TerminalKeyboard(int fd, Charset charset, console::Clocks& clocks);

  bool is_stream() const override { return false; }
  void wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) override;

  // Reads the reply to a cursor position query already sent; keys typed
  // before and after it go to `typed`. nullopt when no reply came in `limit`.
  std::optional<console::Position> read_cursor_report(std::deque<console::Key>& typed,
                                                      console::Nanos limit);

  std::function<void()> on_resize;
  std::function<void()> on_continue;
  std::function<void()> on_stop;

 private:
  // Reads what the terminal has sent, waiting at most until `until`
  // (nullopt: no limit). Acts on signals. Returns when anything happened.
  void pump(std::deque<console::Key>& queue, std::optional<console::Nanos> until);

  int fd_;
  KeyDecoder decoder_;
  console::Clocks& clocks_;
  std::optional<console::Nanos> escape_deadline_;
};

}  // namespace platform
