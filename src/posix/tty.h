// The terminal's line settings: saved when the program takes the terminal,
// raw while it runs, lent while another program has the screen, the saved
// ones at every way out (the destructor) and while the program is stopped.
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
  // While another program has the screen: its output is processed as the
  // saved settings say (a line feed is CR LF), and keys still come to this
  // program raw and unechoed, as at the menu. Only Ctrl-C stays a signal,
  // for the other program to be interrupted by; nothing typed is flushed.
  void lend();
  void cooked();  // the settings the program found
  // The terminal's rows and columns; 25 by 80 when it does not say.
  void size(int& rows, int& columns) const;

 private:
  int fd_;
  termios saved_{};
  bool have_saved_ = false;
};

}  // namespace platform
