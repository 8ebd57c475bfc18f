// The built program in a real terminal: a tmux server of the test's own at
// 80x25, keys sent with send-keys and the screen read with capture-pane.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/test_terminal.h"

namespace support {

std::string shell_quote(const std::string& text);
// Runs a shell command; its standard output.
std::string run_shell(const std::string& command, int* status = nullptr);

class TmuxSession {
 public:
  // Starts `command` (a shell command line) in `directory`.
  TmuxSession(const std::string& command, const std::string& directory, int width = 80,
              int height = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  void send_keys(const std::string& keys);    // tmux key names: "a", "Enter", "C-c"
  void send_text(const std::string& text);    // literal text
  void resize(int width, int height);
  std::string capture(bool with_escapes = false);
  // The pane's cells, row by row: glyph, colours (bright ones as 8-15, as
  // bold or as 90-97) and blinking.
  std::vector<std::vector<TermCell>> cells();
  // Waits until the screen holds `text`; false after `limit`.
  bool wait_for(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5));
  bool wait_for_exit(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // The pane's cursor: "row,column", 1-based, and whether it is shown.
  std::string cursor();
  bool cursor_visible();
  int pid();
  std::string tmux(const std::string& arguments);
  // The server's socket name, for a client of its own (tmux -L NAME attach).
  const std::string& socket() const { return socket_; }

 private:
  std::string socket_;
};

}  // namespace support
