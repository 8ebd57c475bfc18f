// Redirected standard input and output: keys are the bytes of the input,
// waited for; the output is a byte stream with no escape sequences.
#pragma once

#include <memory>
#include <string>

#include "console/ports.h"
#include "console/screen.h"

namespace platform {

class StreamKeyboard : public console::Keyboard {
 public:
  StreamKeyboard(int fd, console::Clocks& clocks) : fd_(fd), clocks_(clocks) { set_stream(true); }
  void wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) override;

 private:
  int fd_;
  console::Clocks& clocks_;
  bool ended_ = false;
};

class StreamDisplay : public console::Display {
 public:
  explicit StreamDisplay(int fd);
  ~StreamDisplay() override;
  void present(const console::Screen&, console::Damage& damage) override;
  void write_stream(std::string_view bytes) override;
  void bell() override {}
  void release(const console::Screen&) override { flush(); }
  std::optional<console::Position> reclaim(std::deque<console::Key>&, console::Aftermath) override {
    return std::nullopt;
  }

 private:
  void flush();
  int fd_;
  // Bytes held back, at most stream_buffer_size: a plain buffer, since a
  // piece of text arrives with every line written.
  std::unique_ptr<char[]> buffer_;
  std::size_t held_ = 0;
  bool closed_ = false;
};

}  // namespace platform
