// The key decoder: turns the bytes a terminal in raw mode sends into the PC
// keys the program reads, and the terminal's answers to the program's
// questions into answers, beside the keys and never as keys. It is pure: it
// is fed bytes and told when the wait for the rest of what it holds ran
// out, and never reads a file descriptor or a clock.
//
// Convention: how the bytes are split between calls of feed() never changes
// the keys or the answers; only timeout() decides what is held at the end
// of the bytes so far (a lone ESC, an ESC O, a cut-off sequence or
// character).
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
// How long a sequence that has begun (past its ESC [, or a string) waits
// for its end before it is dropped whole: an answer may cross a network in
// pieces, far apart.
inline constexpr std::chrono::milliseconds sequence_limit{2000};

// The answers a terminal gives to the program's questions.
enum class AnswerKind : std::uint8_t {
  status,           // to CSI 5 n: CSI 0 n, ready (CSI 3 n: a fault)
  cursor_position,  // to CSI 6 n: CSI row ; column R
  cursor_style,     // to DECRQSS for DECSCUSR: DCS 1 $ r n SP q ST, or DCS 0 $ r ST
  palette_colour,   // to OSC 4 ; 9 ; ? ST: OSC 4 ; 9 ; rgb:R/G/B, ended by ST or BEL
};

struct Answer {
  AnswerKind kind;
  std::uint32_t question;  // the number expect() gave the question it answers
  // What it says, in as many numbers as an answer may hold: a status's
  // number; a cursor position's row and column; a cursor style's number as
  // DECSCUSR counts (0-6), -1 where the terminal had none to give; a
  // palette colour's red, green and blue (0-65535).
  std::array<int, 3> values{};
};

class KeyDecoder {
 public:
  // The most bytes of one escape sequence that are kept. A longer one is
  // still read to its final byte, then dropped whole.
  static constexpr std::size_t max_sequence = 32;

  explicit KeyDecoder(Charset charset = Charset::utf8);

  // Bytes read from the terminal; complete keys are appended to `keys`,
  // answers to `answers`, oldest first.
  void feed(std::string_view bytes, std::deque<console::Key>& keys, std::deque<Answer>& answers);
  // The same where no answer is of use: they are dropped.
  void feed(std::string_view bytes, std::deque<console::Key>& keys);
  // The wait for the rest ran out: decides what is held. A lone ESC is the
  // Escape key; a cut-off sequence is dropped whole.
  void timeout(std::deque<console::Key>& keys);
  // Bytes are held, waiting for more; the caller then waits at most
  // patience() before calling timeout().
  bool holding() const { return state_ != State::ground; }
  // The escape delay while what is held may be a key typed alone (ESC,
  // ESC O, ESC P, ESC X, a character begun), the sequence limit once a
  // sequence has begun, counted from where it began: sequences() changes
  // with each that begins.
  std::chrono::milliseconds patience() const;
  std::uint32_t sequences() const { return sequences_; }

  // A question went out: its answer, whole or in pieces, is taken as one
  // and handed over with the number returned. Answers come in the order of
  // their questions. `at`: where a cursor position answer should say the
  // cursor is; one that says otherwise and could be a key (CSI 1;5R is
  // Ctrl-F3) is that key. A cursor position that no question awaits is a
  // key as ever; every other answer no question awaits is dropped.
  std::uint32_t expect(AnswerKind kind, std::optional<console::Position> at = std::nullopt);
  // The asker stopped waiting: the answer, if it still comes, is dropped,
  // never a key.
  void give_up(std::uint32_t question);
  // A question given up on long ago will not be answered: what its answer
  // would have been is what it is without it.
  void forget(std::uint32_t question);
  // An answer is due, or one given up on may still come.
  bool awaiting() const;
  bool awaiting(AnswerKind kind) const;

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
    escape_x,        // ESC X: Alt-X, or the start of a start-of-string string
    string,          // DCS, OSC, SOS, PM or APC, up to BEL or ESC backslash
    string_escape,   // an ESC inside such a string
    utf8,            // the continuation bytes of a UTF-8 character
  };

  // A question whose answer is due, or given up on and maybe still coming.
  struct Due {
    std::uint32_t question = 0;  // 0: a free place
    AnswerKind kind = AnswerKind::status;
    bool given_up = false;
    bool placed = false;  // `row` and `column` say where the cursor should be
    std::int16_t row = 0, column = 0;
  };
  // At most this many at once: the writer's, the cursor's, the style's and
  // the palette's, with room for ones given up on.
  static constexpr std::size_t max_questions = 8;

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
  // A CSI sequence that answers a question, taken; false when it is none.
  bool csi_answer(std::uint8_t final_byte, const std::array<int, 4>& numbers, std::size_t count,
                  bool could_be_key);
  void finish_ss3(std::uint8_t final_byte, std::deque<console::Key>& out);
  void begin_string(std::uint8_t intro);
  void hold(std::uint8_t byte);
  // What is held is no key: dropped, after the Escape key of an ESC ESC.
  void not_a_key(std::deque<console::Key>& out);
  // The end of a string: a device control string may be an answer.
  void end_string();
  // The oldest question of that kind still open; nullptr when none is.
  Due* oldest(AnswerKind kind);
  // The question answered: handed over unless it was given up on.
  void answer(Due& due, std::array<int, 3> values);
  void reset();

  Charset charset_;
  State state_ = State::ground;
  // ESC ESC began the sequence being read: if it ends as a key, that is the
  // key with Alt; otherwise the first ESC was the Escape key.
  bool escape_first_ = false;
  std::uint8_t string_intro_ = 0;  // the string's: P (DCS), ] (OSC), X (SOS), ^ (PM), _ (APC)
  std::uint32_t sequences_ = 0;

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

  std::array<Due, max_questions> due_{};
  std::uint32_t last_question_ = 0;
  std::deque<Answer>* answers_ = nullptr;  // where feed() hands answers over
};

}  // namespace terminal
