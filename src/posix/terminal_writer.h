// The bytes for the terminal, written without ever blocking the program.
// What the terminal does not take at once waits here, and the key wait
// sends it as the terminal makes room, so a slow link never holds up the
// keys or the clock. The last frame is kept apart: until the terminal has
// taken all of it, what is left of it may be given up for a newer frame.
//
// The kernel's buffer takes bytes that can never be called back, and on a
// slow link it and the buffers behind it (sshd's, a telnet daemon's, the
// network's) hold many seconds of them. So the writer keeps about a quarter
// second of the link ahead of what the terminal shows:
// - on a line slower than 38,400 bit/s (a serial line or a modem, whose
//   speed the line settings tell; a pseudo-terminal says 38,400 whatever
//   its reader takes), judged by the line's speed and by what the driver
//   says it still holds;
// - where the terminal's answers come back through the key reader, judged
//   by them: a status question follows a piece of output, and the clock
//   kept from the answers (terminal/link_clock.h) says how much more may
//   go. On a line that tells its speed the answers correct it, since a
//   modem with flow control is slower than its speed.
// A terminal that leaves its first question unanswered is asked no more.
//
// O_NONBLOCK belongs to the open file description, which the shell and the
// interpreter share: it is set only while the program has the terminal.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/ports.h"
#include "terminal/key_decoder.h"
#include "terminal/link_clock.h"
#include "terminal/renderer.h"

namespace platform {

class TerminalWriter {
 public:
  // Who reads the answers to the writer's questions (the key reader): told
  // of each question once it has gone out, and when the writer stops
  // waiting for the answer to the one in flight.
  class Answers {
   public:
    virtual void asked(terminal::AnswerKind kind, std::optional<console::Position> at) = 0;
    virtual void given_up() = 0;

   protected:
    ~Answers() = default;
  };

  TerminalWriter(int fd, console::Clocks& clocks);
  ~TerminalWriter();  // the descriptor's flags as they were found
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;

  // The program has the terminal: writes never block. hand_back() puts the
  // flags back as found (for another program, a stop, the end); nothing is
  // written meanwhile.
  void take();
  void hand_back();

  // From now on `question` (answered as `kind`, read by `answers`) follows
  // pieces of output, and the answers pace what goes.
  void ask_with(std::string question, terminal::AnswerKind kind, Answers& answers);
  // The answer to the question in flight came.
  void answered();

  // Bytes that must all go, in order.
  void send(std::string_view bytes);
  // The last frame: what the terminal has not taken of it may be given up.
  // `cuts`: where a question may go between its pieces (the renderer's);
  // else only after it.
  void send_frame(std::string_view frame, const std::vector<terminal::Renderer::Cut>& cuts = {});
  // A frame of `bytes` needs its cuts: a question may fall due inside it,
  // or it may not all go at once. (Where the terminal answers at once, it
  // never does.)
  bool cuts_wanted(std::size_t bytes) const;
  // How many bytes of the last frame the terminal has taken, while it has
  // not taken all of them and nothing has been sent after it.
  std::optional<std::size_t> frame_taken() const;
  // Gives up the last frame's bytes after its first `bytes`.
  void keep_of_frame(std::size_t bytes);

  bool pending() const { return head_ < buffer_.size() || !asking_.empty(); }
  // Writes what the terminal takes now, never waiting. Throws Terminated
  // when the terminal has gone.
  void write_some();
  // What the key wait watches while bytes wait: the terminal's room, after
  // it refused some, or the time the line has room again (a paced line),
  // or the time the answer that would let more go is given up on.
  bool wants_room() const { return pending() && refused_; }
  std::optional<console::Nanos> next_turn() const;
  int fd() const { return fd_; }
  // Writes everything, as fast as the terminal takes it, waiting for room
  // as long as it needs; once the program is asked to end, only what the
  // terminal takes at once. False when bytes were left (or it has gone).
  bool drain();

  // How long the terminal, by its answers, takes to show what has gone out
  // (0 where they do not tell), and when the answer to the question in
  // flight is given up on.
  console::Nanos time_to_show() const { return clock_.time_to_show(); }
  std::optional<console::Nanos> answer_due_by() const { return clock_.patience_end(); }
  const terminal::LinkClock& clock() const { return clock_; }

 private:
  // A place in the bytes, counted from the first ever sent, where a
  // question may go, with the cell the cursor is on there (0, 0: unknown).
  struct Cut {
    std::size_t at;
    int row, column;
  };

  void consume(std::size_t n, console::Nanos now);
  std::size_t backlog(console::Nanos now) const;  // the bytes ahead in the line
  std::size_t held_end() const { return written_ + buffer_.size() - head_; }
  void add_cut(Cut cut);
  // The write's result: true when bytes went; false when none could now.
  bool wrote(ssize_t n);
  // `n` more bytes of the question going out were written; once all of
  // it has, it is in flight.
  void question_sent(std::size_t n, console::Nanos now);

  int fd_;
  console::Clocks& clocks_;
  bool taken_ = false;
  int flags_ = 0;  // as found
  std::string buffer_;
  std::size_t head_ = 0;  // the bytes before it have been written
  // Counted from the first byte ever sent (the questions apart).
  std::size_t written_ = 0;
  std::size_t frame_begin_ = 0, frame_end_ = 0;
  bool refused_ = false;  // the last write found no room
  // Pacing: the line's bytes a second (0: not paced), the most ahead, and
  // what was ahead when last counted.
  std::size_t rate_ = 0;
  std::size_t most_ahead_ = 0;
  std::size_t ahead_ = 0;
  console::Nanos ahead_at_{};

  // The questions: what is asked, who reads the answers, where a question
  // may go (after what has been written, and in what is held), what is
  // left to write of one going out, and the clock the answers keep.
  std::string question_;
  terminal::AnswerKind question_kind_ = terminal::AnswerKind::status;
  Answers* answers_ = nullptr;
  std::optional<Cut> at_cut_;
  std::deque<Cut> cuts_;
  std::string asking_;
  std::optional<console::Position> asking_at_;
  terminal::LinkClock clock_;
};

}  // namespace platform
