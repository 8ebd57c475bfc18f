// The bytes for the terminal, written without ever blocking the program.
// What the terminal does not take at once waits here, and the key wait
// sends it as the terminal makes room, so a slow link never holds up the
// keys or the clock. The last frame is kept apart: until the terminal has
// taken all of it, what is left of it may be given up for a newer frame.
//
// The kernel's buffer takes bytes that can never be called back, and on a
// slow line it holds many seconds of them. On a line slower than 38,400
// bit/s (a serial line or a modem, whose speed the line settings tell; a
// pseudo-terminal says 38,400 whatever its reader takes) the writer keeps
// at most a quarter second of the line's bytes ahead in the kernel, judged
// by the line's speed and by what the driver says it still holds.
//
// O_NONBLOCK belongs to the open file description, which the shell and the
// interpreter share: it is set only while the program has the terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/ports.h"

namespace platform {

class TerminalWriter {
 public:
  TerminalWriter(int fd, console::Clocks& clocks);
  ~TerminalWriter();  // the descriptor's flags as they were found
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;

  // The program has the terminal: writes never block. hand_back() puts the
  // flags back as found (for another program, a stop, the end); nothing is
  // written meanwhile.
  void take();
  void hand_back();

  // Bytes that must all go, in order.
  void send(std::string_view bytes);
  // The last frame: what the terminal has not taken of it may be given up.
  void send_frame(std::string_view frame);
  // How many bytes of the last frame the terminal has taken, while it has
  // not taken all of them and nothing has been sent after it.
  std::optional<std::size_t> frame_taken() const;
  // Gives up the last frame's bytes after its first `bytes`.
  void keep_of_frame(std::size_t bytes);

  bool pending() const { return head_ < buffer_.size(); }
  // Writes what the terminal takes now, never waiting. Throws Terminated
  // when the terminal has gone.
  void write_some();
  // What the key wait watches while bytes wait: the terminal's room, after
  // it refused some, or the time the line has room again (a paced line).
  bool wants_room() const { return pending() && refused_; }
  std::optional<console::Nanos> next_turn() const;
  int fd() const { return fd_; }
  // Writes everything, as fast as the terminal takes it, waiting for room
  // as long as it needs; once the program is asked to end, only what the
  // terminal takes at once. False when bytes were left (or it has gone).
  bool drain();

 private:
  void consume(std::size_t n, console::Nanos now);
  std::size_t backlog(console::Nanos now) const;  // the bytes ahead in the line

  int fd_;
  console::Clocks& clocks_;
  bool taken_ = false;
  int flags_ = 0;  // as found
  std::string buffer_;
  std::size_t head_ = 0;  // the bytes before it have been written
  // Counted from the first byte ever sent.
  std::size_t written_ = 0;
  std::size_t frame_begin_ = 0, frame_end_ = 0;
  bool refused_ = false;  // the last write found no room
  // Pacing: the line's bytes a second (0: not paced), the most ahead, and
  // what was ahead when last counted.
  std::size_t rate_ = 0;
  std::size_t most_ahead_ = 0;
  std::size_t ahead_ = 0;
  console::Nanos ahead_at_{};
};

}  // namespace platform
