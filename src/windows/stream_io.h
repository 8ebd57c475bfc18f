// Redirected standard input and output on Windows: keys are the bytes of
// the input, waited for; the output is a byte stream with no escape
// sequences.
#pragma once

#include <windows.h>

#include <string>

#include "console/ports.h"

namespace platform {

// Standard output is a pipe whose reader has gone, or a file that refuses.
struct OutputClosed {};

class StreamKeyboard : public console::Keyboard {
 public:
  StreamKeyboard(HANDLE input, console::Clocks& clocks);
  void wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) override;

 private:
  // Bytes waiting in a pipe (a file always has its next bytes at hand).
  bool bytes_waiting();

  HANDLE input_;
  console::Clocks& clocks_;
  bool pipe_ = false;
  bool ended_ = false;
};

class StreamDisplay : public console::Display {
 public:
  explicit StreamDisplay(HANDLE output);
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
  HANDLE output_;
  std::string held_;
  bool closed_ = false;
};

}  // namespace platform
