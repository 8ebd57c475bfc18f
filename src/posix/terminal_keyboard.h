// Keys from a terminal in raw mode: bytes are read when poll(2) says they
// are there and handed to the key decoder; signals are acted on here. The
// same waits send the terminal what its writer still holds, as the
// terminal makes room for it, and hand the writer the answers to its
// questions, which the decoder gives beside the keys.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "console/ports.h"
#include "posix/busy_wait.h"
#include "posix/terminal_writer.h"
#include "terminal/key_decoder.h"

namespace platform {

class TerminalKeyboard : public console::Keyboard, public BusyWait, public TerminalWriter::Answers {
 public:
  TerminalKeyboard(int fd, terminal::Charset charset, console::Clocks& clocks);

  void wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) override;
  // While the interpreter runs: keys are read and decoded as they come and
  // held, in order, for the next wait. A SIGINT is left for the run to act
  // on (signals::take_interrupt), never made a key.
  void wait_for_event() override;
  // The keys held since the last wait, to `typed` in order.
  void take_typed(std::deque<console::Key>& typed);

  // Reads the reply to a cursor position query that has left; keys typed
  // before and after it go to `typed`. nullopt when no reply came in `limit`:
  // a reply that comes later is dropped, never taken as keys.
  // A request to end, or to stop, waits for the reply (or the limit), so
  // that it never reaches whoever has the terminal next.
  std::optional<console::Position> read_cursor_report(std::deque<console::Key>& typed,
                                                      console::Nanos limit);
  // At the end, or before a stop: an answer still due, or given up on and
  // maybe still coming, is waited for a short while (the writer's as long
  // as it may take) and dropped, so that it does not reach the shell.
  void drain_late_reply() noexcept;

  // The request for the cursor's style was sent: its answer is read with
  // the keys from now on, until read_cursor_style().
  void expect_cursor_style(console::Nanos limit);
  // The style the answer gave (DECSCUSR's number), waiting for it at most
  // until `limit` after the request; nullopt when none came in time or the
  // terminal had none to give. Keys read meanwhile are kept for the next
  // wait, and no request to end or to stop is acted on.
  std::optional<int> read_cursor_style();

  // The question for the palette's colour 9 went out, before any other
  // question: its answer is read with the keys from now on. Terminals
  // answer in the order they are asked, so an answer to a later question
  // that comes first says this one will never come.
  void expect_palette();
  bool palette_due() const { return palette_question_ != 0; }

  // The writer whose bytes the waits send on; none when the output is not
  // the terminal.
  void set_output(TerminalWriter* output) { output_ = output; }

  // The writer's questions, whose answers go back to it.
  void asked(terminal::AnswerKind kind, std::optional<console::Position> at) override;
  void given_up() override;

  std::function<void()> on_resize;
  std::function<void()> on_continue;
  // Runs in a key wait once the terminal has answered that its palette has
  // colour 9.
  std::function<void()> on_palette;
  // The display painted the terminal afresh (a resize, a continue): the
  // wait in progress ends, as the display may show the screen now, or no
  // longer, and keys waiting for it are looked at again.
  void display_changed() { display_changed_ = true; }

 private:
  // Reads what the terminal has sent, waiting at most until `until`
  // (nullopt: no limit). Acts on signals; `answering`: a query is pending,
  // and a request to end or to stop waits for its reply. Returns when
  // anything happened.
  void pump(std::deque<console::Key>& queue, std::optional<console::Nanos> until, bool answering = false);
  void read_ready(std::deque<console::Key>& queue);
  // Bytes read: keys to `queue`, answers to whoever asked.
  void take(std::string_view bytes, std::deque<console::Key>& queue);
  // The question is given up on: its answer, if it comes, is dropped for a
  // while, then it is forgotten.
  void give_up(std::uint32_t question);

  int fd_;
  TerminalWriter* output_ = nullptr;
  terminal::KeyDecoder decoder_;
  console::Clocks& clocks_;
  std::optional<console::Nanos> escape_deadline_;
  std::uint32_t sequence_ = 0;  // the decoder's sequence the deadline is for
  // The questions given up on, and when each is forgotten.
  struct GivenUp {
    std::uint32_t question;
    console::Nanos forget_at;
  };
  std::vector<GivenUp> given_up_;
  bool busy_ = false;              // the interpreter runs
  std::deque<console::Key> held_;  // typed while the interpreter ran
  // The questions being waited for (0: none), and what their answers said.
  std::uint32_t writer_question_ = 0, report_question_ = 0, style_question_ = 0,
                palette_question_ = 0;
  bool sixteen_colours_ = false;
  std::deque<terminal::Answer> answers_;  // those of the bytes take() was given
  std::optional<console::Position> report_;
  std::optional<int> style_;
  console::Nanos style_until_{};
  bool display_changed_ = false;
  bool repainted_ = false;  // since the wait began
};

}  // namespace platform
