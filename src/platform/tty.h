// The terminal's line settings: saved when the program takes the terminal,
// raw while it runs, the saved ones while another program has it and at
// every way out (the destructor).
#pragma once

#include <termios.h>

namespace platform {

class TtyMode {
 public:
  explicit TtyMode(int fd);
  ~TtyMode();
  TtyMode(const TtyMode&) = delete;
  TtyMode& operator=(const TtyMode&) = delete;

  void raw();     // no line editing, echo, signals or flow control
  void cooked();  // the settings the program found
  // The terminal's rows and columns; 25 by 80 when it does not say.
  void size(int& rows, int& columns) const;

 private:
  int fd_;
  termios saved_{};
  bool have_saved_ = false;
};

}  // namespace platform
