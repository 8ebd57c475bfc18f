// The key decoder: turns the bytes a terminal in raw mode sends into the PC
// keys the program reads. It is pure: it is fed bytes and told when the
// escape delay ran out, and never reads a file descriptor or a clock.
//
// Convention: how the bytes are split between calls of feed() never changes
// the keys; only timeout() decides what is held at the end of the bytes so
// far (a lone ESC, an ESC O, a cut-off sequence or character).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "console/key.h"
#include "console/ports.h"
#include "terminal/charset.h"

namespace terminal {

// How long a held ESC waits for the rest of its sequence. A terminal sends a
// sequence in one write, so its bytes arrive within microseconds; a person
// does not type the next key this fast.
inline constexpr std::chrono::milliseconds escape_delay{30};

class KeyDecoder {
 public:
  // The most bytes of one escape sequence that are kept. A longer one is
  // still read to its final byte, then dropped whole.
  static constexpr std::size_t max_sequence = 32;

  explicit KeyDecoder(Charset charset = Charset::utf8);

  // Bytes read from the terminal; complete keys are appended to `out`,
  // oldest first.
  void feed(std::string_view bytes, std::deque<console::Key>& out);
  // No further byte came within the escape delay: decides what is held. A
  // lone ESC is the Escape key; a cut-off sequence is dropped whole.
  void timeout(std::deque<console::Key>& out);
  // Bytes are held, waiting for more; the caller then waits at most the
  // escape delay before calling timeout().
  bool holding() const { return state_ != State::ground; }

  // While a cursor position query is pending, CSI row;col R is taken as its
  // reply, not as a key (it looks exactly like a modified F3).
  void expect_cursor_report();
  // The reply once it came, and then the expectation is over; nullopt while
  // it has not come.
  std::optional<console::Position> take_cursor_report();
  // The caller gave up waiting for the reply. A reply that comes later is
  // still not a key: it is dropped when it comes.
  void stop_expecting();
  // A reply is due, or one given up on may still come.
  bool awaiting_report() const { return expecting_report_; }
  // A reply given up on long ago will not come: the sequence is a key again.
  void forget_report();

  // While the answer to a request for the cursor's style (DECRQSS for
  // DECSCUSR) is due, DCS 1 $ r n SP q ST is taken as it; any other device
  // control string, and this one when it is not due, is no key either.
  void expect_cursor_style();
  bool expecting_cursor_style() const { return expecting_style_; }
  void stop_expecting_cursor_style() { expecting_style_ = false; }
  // The style the answer gave, as DECSCUSR numbers it (0-6); nullopt before
  // the answer, or when the terminal had none to give.
  std::optional<int> cursor_style() const { return style_; }

 private:
  enum class State : std::uint8_t {
    ground,
    escape,          // ESC
    escape_escape,   // ESC ESC
    csi,             // ESC [ and the parameter and intermediate bytes so far
    ss3,             // ESC O and the parameter bytes so far
    linux_function,  // ESC [ [, the Linux console's F1-F5
    mouse,           // ESC [ M and its three raw bytes
    escape_p,        // ESC P: Alt-P, or the start of a device control string
    string,          // OSC, DCS, PM or APC, up to BEL or ESC backslash
    string_escape,   // an ESC inside such a string
    utf8,            // the continuation bytes of a UTF-8 character
  };

  // Takes one byte; false when the byte ended what was held and must be
  // taken again in the new state.
  bool step(std::uint8_t byte, std::deque<console::Key>& out);
  void ground(std::uint8_t byte, std::deque<console::Key>& out);
  bool after_escape(std::uint8_t byte, std::deque<console::Key>& out);
  bool in_csi(std::uint8_t byte, std::deque<console::Key>& out);
  bool in_ss3(std::uint8_t byte, std::deque<console::Key>& out);
  bool in_utf8(std::uint8_t byte, std::deque<console::Key>& out);
  void start_utf8(std::uint8_t lead, bool alt, std::deque<console::Key>& out);
  void finish_csi(std::uint8_t final_byte, std::deque<console::Key>& out);
  void finish_ss3(std::uint8_t final_byte, std::deque<console::Key>& out);
  void hold(std::uint8_t byte);
  // What is held is no key: dropped, after the Escape key of an ESC ESC.
  void not_a_key(std::deque<console::Key>& out);
  // The end of a string: a device control string may be an answer.
  void end_string();
  void reset();

  Charset charset_;
  State state_ = State::ground;
  // ESC ESC began the sequence being read: if it ends as a key, that is the
  // key with Alt; otherwise the first ESC was the Escape key.
  bool escape_first_ = false;
  bool dcs_ = false;  // the string is a device control string, its bytes held

  std::array<std::uint8_t, max_sequence> held_{};
  std::size_t held_size_ = 0;
  bool overflow_ = false;
  int mouse_left_ = 0;

  // The UTF-8 character being read.
  std::uint8_t utf8_lead_ = 0;
  int utf8_needed_ = 0;  // continuation bytes still to come
  int utf8_taken_ = 0;   // continuation bytes so far
  std::uint8_t utf8_low_ = 0x80, utf8_high_ = 0xBF;  // range of the next byte
  char32_t utf8_code_ = 0;
  bool utf8_alt_ = false;  // came after ESC

  bool expecting_report_ = false;
  bool late_report_ = false;  // the caller gave up on it
  std::optional<console::Position> report_;
  bool expecting_style_ = false;
  std::optional<int> style_;
};

}  // namespace terminal
