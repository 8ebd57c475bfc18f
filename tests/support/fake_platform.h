// The test platform: an in-memory display that is the screen model itself,
// a scripted key queue and clocks the test moves. The whole program runs on
// it in the scenario tests.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/ports.h"
#include "console/screen.h"

namespace support {

using console::Key;
using console::Nanos;
using namespace std::chrono_literals;

class FakeClocks : public console::Clocks {
 public:
  FakeClocks();
  Nanos monotonic() override { return now_; }
  console::WallTime wall() override;
  void advance(Nanos by) { now_ += by; }
  void advance_to(Nanos t) {
    if (t > now_) now_ = t;
  }
  // The wall clock reads this time of day now (and moves on with the monotonic one).
  void set_time_of_day(int hour, int minute, int second, std::int64_t nanos = 0);
  void set_date(int year, int month, int day);

 private:
  Nanos now_{1'000'000'000'000};  // an arbitrary start far from zero
  Nanos wall_at_zero_{};          // wall time of day (ns since midnight) when monotonic is 0
  int year_ = 1996, month_ = 7, day_ = 4;
};

// Keys the test scripts. Untimed keys are waiting from the start (typed
// ahead); timed ones arrive when the fake clock reaches their time. When the
// script has run out and no key is left unread, a wait ends the input, which
// ends the scenario as the end of redirected input ends the program.
class ScriptedKeyboard : public console::Keyboard {
 public:
  explicit ScriptedKeyboard(FakeClocks& clocks) : clocks_(clocks) {}
  void wait(std::deque<Key>& queue, std::optional<Nanos> until) override;

  using console::Keyboard::set_stream;
  void type(std::string_view bytes);  // character keys, one a byte
  void press(Key key) { script_.push_back({key, std::nullopt, {}}); }
  // A key that arrives `after` the previous timed entry (or after now).
  void press_after(Nanos after, Key key);
  // `action`, if any, runs as these keys arrive, before the program reads
  // them (a file removed while a question waits, say).
  void type_after(Nanos after, std::string_view bytes, std::function<void()> action = {});
  // Time passes with no key: a wait with a later limit returns here.
  // `action`, if any, runs then, and ends a wait without a limit too (the
  // terminal resized, say).
  void pause(Nanos length, std::function<void()> action = {});
  bool empty() const { return script_.empty(); }
  int waits() const { return waits_; }  // the waits that could block
  // Runs where a wait blocks: nothing it waits for has come, and time must
  // pass (or the input end) before anything does.
  std::function<void()> on_block;

 private:
  struct Entry {
    std::optional<Key> key;  // none: only time passes
    std::optional<Nanos> at;
    std::function<void()> action;
  };
  Nanos last_time() const;
  FakeClocks& clocks_;
  std::deque<Entry> script_;
  int waits_ = 0;
};

class MemoryDisplay : public console::Display {
 public:
  void present(const console::Screen& screen, console::Damage& damage) override;
  void write_stream(std::string_view bytes) override { stream_out += bytes; }
  void bell() override { ++bells; }
  void release(const console::Screen& screen) override;
  std::optional<console::Position> reclaim(std::deque<Key>& typed, console::Aftermath aftermath) override;

  using console::Display::set_stream;
  // False: the terminal is too small to show the screen.
  using console::Display::set_shows_screen;

  console::Screen shown;  // what the terminal shows: the last presented model
  std::string stream_out;
  int bells = 0;
  int releases = 0;
  bool released_cursor_visible = false;
  // Where the other program leaves the cursor (the interpreter's "cls": home).
  console::Position reclaim_position{1, 1};
  // Runs as the screen is handed to the other program, just before it starts.
  std::function<void()> on_release;
  // Runs with every frame presented.
  std::function<void(const console::Screen&)> on_present;
  std::vector<Key> typed_during_release;
  std::optional<console::Aftermath> last_aftermath;  // of the last reclaim

 private:
};

// The three fakes and a Console on them.
struct FakeTerminal {
  FakeClocks clocks;
  ScriptedKeyboard keyboard{clocks};
  MemoryDisplay display;
  console::Console console{display, keyboard, clocks};

  // Row `row` of the model as UTF-8, trailing blanks removed.
  std::string row(int row) const;
  std::string colors(int row) const { return console.screen().row_colors(row); }
};

// The colours of one cell as row_colors writes them ("e4", "k7" ...).
std::string cell_colors(const console::Screen& screen, int row, int column);
// Expected row_colors for a row: runs of (count, "fgbg").
std::string color_runs(std::initializer_list<std::pair<int, const char*>> runs);
std::string trim_right(std::string text);

}  // namespace support
