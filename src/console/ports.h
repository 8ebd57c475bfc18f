// The ports between the system's logic and the platform it runs on. The
// Linux side of each lives in src/posix/ (the Windows side in
// src/windows/); the scenario tests supply
// in-memory ones.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "console/key.h"

namespace console {

class Screen;
struct Damage;

using Nanos = std::chrono::nanoseconds;

struct WallTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  std::int64_t nanos = 0;  // 0 to 999,999,999
};

struct Position {
  int row = 1;
  int column = 1;
  friend bool operator==(const Position&, const Position&) = default;
};

class Clocks {
 public:
  virtual ~Clocks() = default;
  virtual Nanos monotonic() = 0;  // never goes back
  virtual WallTime wall() = 0;    // local time of day and date
  // A flag that the platform's timer raises once the monotonic clock has
  // reached `deadline` (at most a timer's wake-up later), so that the look
  // between any two steps is one load; the timer is set for the deadline
  // asked about last. nullptr where there is no such timer: the clock is
  // read instead.
  virtual const std::atomic<bool>* alarm(Nanos /*deadline*/) { return nullptr; }
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Standard input is not a terminal: each byte is a key, and the program
  // waits for bytes instead of polling. (A plain value: it is asked for
  // with every text written.)
  bool is_stream() const { return stream_; }
  // Appends the keys that have arrived to `queue`, oldest first. Waits until
  // at least one has arrived or the monotonic time `until` has come
  // (nullopt: no limit; a time already past: no wait at all), or the
  // terminal has changed size or been taken back after a stop (the display
  // may show the screen now, or no longer). Throws InputEnded when input
  // has ended and no key is left to give.
  virtual void wait(std::deque<Key>& queue, std::optional<Nanos> until) = 0;

 protected:
  void set_stream(bool stream) { stream_ = stream; }

 private:
  bool stream_ = false;
};

// What the terminal shows after another program had it, as far as the
// program can know.
enum class Aftermath {
  unchanged,    // the program never started: what was released
  known_clear,  // the bundled interpreter's "cls" ran to its end: cleared to
                // 7 on 0 the way the renderer clears, the cursor at home
  cleared,      // another interpreter's "cls" ran to its end: the system
                // relies on a cleared screen; its colours and the cursor are
                // the terminal's to say
  unknown,      // anything else ran, or a run failed or was interrupted:
                // nothing is known and nothing is painted over
};

class Display {
 public:
  virtual ~Display() = default;
  // Standard output is not a terminal: the screen is not drawn; the console
  // sends the bytes of what it writes through write_stream instead. (A
  // plain value: it is asked for with every text written.)
  bool is_stream() const { return stream_; }
  // The terminal can show the screen: false while it is smaller than 80x25
  // and shows only a line asking for a larger window. Keys typed on it
  // then wait for the picture, so that none acts unseen. (A plain value.)
  bool shows_screen() const { return shows_screen_; }
  // Makes the terminal show `screen`; `damage` lists what happened since the
  // last call and is emptied.
  virtual void present(const Screen& screen, Damage& damage) = 0;
  virtual void write_stream(std::string_view bytes) = 0;
  virtual void bell() = 0;
  // Hands the screen to another program: shown as it is, the cursor
  // visible on its cell, the other program's output processed as the
  // terminal's own settings say. Keys typed meanwhile stay the program's.
  virtual void release(const Screen& screen) = 0;
  // What the terminal has not taken yet of the last frame need not go: a
  // clear of the whole screen comes next ("cls"). The cells it would have
  // written are then unknown.
  virtual void give_up_unsent() {}
  // Takes the terminal back after the other program's run; keys typed
  // meanwhile go to `typed` in order. Returns where the cursor is now:
  // where the screen was released when the terminal is `unchanged`, the
  // home cell after a `known_clear`, else what the terminal says (nullopt
  // when it did not say).
  virtual std::optional<Position> reclaim(std::deque<Key>& typed, Aftermath aftermath) = 0;

 protected:
  void set_stream(bool stream) { stream_ = stream; }
  void set_shows_screen(bool shows) { shows_screen_ = shows; }

 private:
  bool stream_ = false;
  bool shows_screen_ = true;
};

// How one run of the command interpreter went.
struct RunOutcome {
  enum class End {
    not_started,  // `error` says why
    completed,    // it ended by itself with status 0
    failed,       // it ended with another status, or by a signal
  } end = End::completed;
  int error = 0;         // the errno of a start that failed
  bool bundled = false;  // it was the bundled interpreter, whose "cls" is known
  // A Ctrl-C or Ctrl-Break was passed on to it, and it did not complete
  // (on Windows, whatever status it ended with: a program ended by the
  // system's handler can say 0).
  bool interrupted = false;
  // The bundled interpreter stopped its copy because the printer failed.
  bool printer_failed = false;
};

// The bundled interpreter's exit status when a copy to the printer stopped
// because the printer failed (not ready for the printer timeout, out of
// paper, a fault): what was printed is not the whole file. Any other
// failure (a file that is missing, say) is status 1.
inline constexpr int printer_failed_status = 2;

class Interpreter {
 public:
  virtual ~Interpreter() = default;
  // Runs the command interpreter with "/C" and `command_line` and waits for
  // it to end; nothing it started is left running. `hand_printer`: the
  // open printer channel goes with it (a print command's copy).
  virtual RunOutcome run(std::string_view command_line, bool hand_printer) = 0;
};

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // Opens the printer for writing bytes unchanged; raises Failure.
  virtual void open() = 0;
  // Sends one byte in a write of its own; raises Failure.
  virtual void write_byte(std::uint8_t byte) = 0;
  // The print command is over: what it sent since the last call is one
  // job, to be passed on whole (a spooler) or already on the paper (a
  // device, which has nothing to do; a file lets the next job in). Raises
  // Failure when the job could not be passed on; it is then dropped, never
  // left waiting.
  virtual void end_job() {}
  // The print command was cut short: what it sent since the last call is
  // not passed on (a spooler's job is dropped; a device has printed it).
  virtual void drop_job() noexcept {}
};

}  // namespace console
