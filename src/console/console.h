// The Console: the one screen model, the key queue, the bell, pauses and the
// texts of the calendar clock. Every screen and keyboard action of the
// system goes through it. Each system-level operation begins by delivering a
// due clock tick (between_steps), so a tick is drawn only between steps.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/clock_timer.h"
#include "console/key.h"
#include "console/ports.h"
#include "console/screen.h"
#include "console/termination.h"

namespace console {

class Console {
 public:
  Console(Display& display, Keyboard& keyboard, Clocks& clocks);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The system's operations.
  void clear_screen();
  void locate(int row, int column);
  void set_color(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                 std::optional<int> border = std::nullopt);
  void put_text(std::string_view text);
  void put_line(std::string_view text);
  int cursor_row() const;
  int cursor_column() const;
  // `even_unseen`: the character keys (their bytes) taken while the
  // terminal cannot show the screen; every other key waits for it then.
  std::string poll_key(std::string_view even_unseen = {});
  void beep();
  void pause_seconds(int seconds);
  std::string date_text();
  std::string time_text();
  // `clear_follows`: the other program clears the whole screen first, so
  // what is not yet shown need not be.
  void release_screen(bool clear_follows = false);
  void reclaim_screen(Aftermath aftermath);

  // Pieces for the prompt, the notices and the top level.
  void write_bytes(std::string_view text);   // the byte rule, nothing moved first
  void write_glyphs(std::string_view text);  // every byte as its glyph, none acts
  void line_end();                           // a line end the program asks for
  void wrap_line();                          // a line end on the screen only (a wrap, not sent to a stream)
  void send_to_stream(std::string_view bytes);  // redirected output only: raw bytes
  // The next key; when none is waiting, or the terminal cannot show the
  // screen, the terminal is made to show the model first and the wait
  // blocks. InputEnded at the end of input.
  Key wait_key();
  // Gathers what has arrived, never waits; keys wait while the terminal
  // cannot show the screen.
  bool key_waiting();
  Key take_key();  // only when key_waiting()
  void discard_keys();
  // Waits until a key arrives or the next tick comes due (the menu's idle).
  void idle();
  void show_cursor(CursorShape shape);
  void hide_cursor();
  // Makes the terminal show the model now (a stream: see flush_for_wait).
  // Frames go out before the waits that block; keys already waiting mean
  // the program moves on, and the screens it passes are never sent.
  void flush();
  std::uint64_t scroll_count() const { return scrolls_; }

  // The clock timer and the delivery of its ticks.
  ClockTimer& timer() { return timer_; }
  void set_tick_handler(std::function<void()> handler) { on_tick_ = std::move(handler); }
  // The test made between any two steps: a load or two when nothing is
  // due, the rest out of line.
  void between_steps() {
    check_requests();
    if (timer_.tick_pending || clock_may_be_due()) take_due_tick();
  }
  // While one is alive, no tick is delivered (a prompt, a notice, the clock's own drawing).
  class TickHold {
   public:
    explicit TickHold(Console& console) : console_(console) { ++console_.holds_; }
    ~TickHold() { --console_.holds_; }
    TickHold(const TickHold&) = delete;
    TickHold& operator=(const TickHold&) = delete;

   private:
    Console& console_;
  };
  Nanos now() { return clocks_.monotonic(); }

  const Screen& screen() const { return screen_; }
  Cell pen() const;  // the shown form of the current colours
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  int border() const { return border_; }
  bool output_is_stream() const { return display_.is_stream(); }
  bool input_is_stream() const { return keyboard_.is_stream(); }

 private:
  // False only when the clock surely has not reached the deadline: the
  // platform's flag for it is down. Without a flag the clock is read.
  bool clock_may_be_due() const {
    if (!timer_.running || timer_.frozen) return false;
    if (!alarm_set_ || timer_.deadline != alarm_deadline_ || alarm_ == nullptr) return true;
    return alarm_->load(std::memory_order_relaxed);
  }
  [[gnu::cold]] void take_due_tick();
  // Keys typed on a terminal that cannot show the screen wait for it.
  bool keys_wait_for_screen() const { return !display_.shows_screen() && !keyboard_.is_stream(); }
  void limit_key_queue();
  void draw_tick();
  bool reached(Nanos deadline);
  bool set_alarm(Nanos deadline);
  // Before a wait: the terminal shows the model, and a stream has sent on
  // all it held.
  void flush_for_wait();
  void show();  // the frame, then the bells rung since the last one
  void ring_bells();
  void write_byte(std::uint8_t byte);
  void write_stream(std::string_view text);  // the bytes of a text as the stream holds them
  // A wait has ended: a tick that came due meanwhile is due from now on.
  void after_wait();
  void sound_bell();
  void do_line_end();
  void gather_keys();

  Display& display_;
  Keyboard& keyboard_;
  Clocks& clocks_;
  Screen screen_;
  Damage damage_;
  std::deque<Key> keys_;
  std::uint64_t keys_arrived_ = 0;
  std::uint64_t scrolls_ = 0;
  int foreground_ = 7;
  int background_ = 0;
  int border_ = 0;
  ClockTimer timer_;
  // The platform's flag for the deadline last looked at, if it has one.
  const std::atomic<bool>* alarm_ = nullptr;
  Nanos alarm_deadline_{};
  bool alarm_set_ = false;
  std::function<void()> on_tick_;
  int holds_ = 0;
  int bells_ = 0;  // rung since the last frame, not yet sent
};

}  // namespace console
