/*
 * Keeps the screen model, the key queue and the count of unsent bells behind the system's
 * operations. Text for a screen changes the model and records damage, and show() later presents
 * both; text for a stream bypasses the model and goes straight to the display. Operations that
 * begin with between_steps may first draw a due clock tick, unless a TickHold is alive. Before a
 * blocking wait the pending output is sent, and afterwards the timer is updated, so that a tick
 * which ran out meanwhile is delivered at the next step.
 */
#include "console/console.h"

#include <algorithm>
#include <cmath>

#include "console/byte_scan.h"
#include "console/failure.h"
#include "console/termination.h"
#include "console/texts.h"

namespace console {
namespace {

// Keys beyond this many waiting are dropped, as a full type-ahead buffer would.
constexpr std::size_t key_queue_capacity = 4096;

}  // namespace

Console::Console(Display& display, Keyboard& keyboard, Clocks& clocks)
    : display_(display), keyboard_(keyboard), clocks_(clocks) {}

Cell Console::pen() const {
  Cell cell;
  // Foregrounds 16 to 31 are the colours 0 to 15 blinking: 20 shows as 4 with blink. Backgrounds 8
  // to 15 show as 0 to 7, so 12 also shows as 4.
  cell.fg = static_cast<std::uint8_t>(foreground_ % 16);
  cell.blink = foreground_ >= 16;
  cell.bg = static_cast<std::uint8_t>(background_ % 8);
  return cell;
}

bool Console::set_alarm(Nanos deadline) {
  alarm_ = clocks_.alarm(deadline);
  alarm_deadline_ = deadline;
  alarm_set_ = true;
  // The clock is read after the alarm is requested, so a deadline that has already passed is
  // reported at once, whatever the flag says and even if there is none.
  return clocks_.monotonic() >= deadline;
}

void Console::take_due_tick() {
  if (timer_.running && !timer_.frozen && reached(timer_.deadline)) timer_.update(now());
  if (timer_.tick_pending && holds_ == 0 && on_tick_) draw_tick();
}

bool Console::reached(Nanos deadline) {
  // The flag speaks for one deadline only. Once the timer has been armed, restarted or thawed to
  // another, a new alarm is needed before the flag means anything.
  if (deadline != alarm_deadline_ || !alarm_set_) return set_alarm(deadline);
  return alarm_ ? alarm_->load(std::memory_order_relaxed) : clocks_.monotonic() >= deadline;
}

// Operations the handler calls may begin with between_steps while the tick is still pending; the
// hold keeps them from entering here again.
void Console::draw_tick() {
  TickHold hold(*this);  // the clock's drawing is one step
  on_tick_();
  // With keys waiting the program moves on at once, and the next real wait
  // sends the clock with whatever comes before it.
  if (!key_waiting()) flush();
}

void Console::clear_screen() {
  between_steps();
  if (!display_.is_stream()) screen_.clear(pen(), damage_);
}

void Console::locate(int row, int column) {
  between_steps();
  if (row < 1 || row > screen_rows || column < 1 || column > screen_columns)
    throw Failure(code::illegal_function_call);
  if (!display_.is_stream()) screen_.move_to(row, column);
}

void Console::set_color(std::optional<int> foreground, std::optional<int> background,
                        std::optional<int> border) {
  between_steps();
  // All three values are checked before the first is stored, so a refused call changes no colour.
  if ((foreground && (*foreground < 0 || *foreground > 31)) ||
      (background && (*background < 0 || *background > 15)) ||
      (border && (*border < 0 || *border > 15)))
    throw Failure(code::illegal_function_call);
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
  if (border) border_ = *border;
}

void Console::put_text(std::string_view text) {
  between_steps();
  if (display_.is_stream()) {
    // A text that would wrap on the screen stays one line in the stream.
    write_stream(text);
    return;
  }
  // On 80 columns with the cursor at 75, room is 6: six bytes fit, seven start on a new line. At
  // column 81, the edge already passed, room is 0 and any text moves. From column 1 a long text
  // stays, since a new line would give it no more room.
  const int room = screen_columns + 1 - screen_.column();
  if (!text.empty() && screen_.column() != 1 && static_cast<int>(text.size()) > room) do_line_end();
  write_bytes(text);
}

void Console::put_line(std::string_view text) {
  put_text(text);
  line_end();
}

int Console::cursor_row() const {
  // A column past the last means a row filled to its edge with the line end still owed. The
  // position reported is then column 1 of the next row, held at text_rows, where a line end
  // scrolls instead.
  if (screen_.column() <= screen_columns) return screen_.row();
  return std::min(screen_.row() + 1, text_rows);
}

int Console::cursor_column() const {
  return screen_.column() <= screen_columns ? screen_.column() : 1;
}

std::string Console::poll_key(std::string_view even_unseen) {
  between_steps();
  if (keys_.empty()) {
    if (keyboard_.is_stream()) {
      // With a stream as input the poll blocks until a key is there, so an empty result never just
      // means that the bytes were late.
      flush_for_wait();
      while (keys_.empty()) keyboard_.wait(keys_, std::nullopt);
      after_wait();
    } else {
      gather_keys();
    }
  }
  while (!keys_.empty()) {
    // Only the front key is looked at: one that must wait for the screen also holds back those
    // behind it, which keeps the typed order.
    if (keys_wait_for_screen()) {
      const Key& next = keys_.front();
      if (!next.is_character() ||
          even_unseen.find(static_cast<char>(next.code)) == std::string_view::npos)
        return {};
    }
    Key key = take_key();
    if (!key.is_break()) return key.text();
    // Ctrl-Break is dropped here, and the next key taken instead.
    if (keys_.empty() && !keyboard_.is_stream()) gather_keys();
  }
  return {};
}

void Console::beep() {
  between_steps();
  sound_bell();
}

void Console::pause_seconds(int seconds) {
  between_steps();
  flush_for_wait();
  // A second is 18 ticks and a fifth, the fifths rounded to whole ticks: 5 seconds give 90 + 1 =
  // 91, 3 seconds give 54 + 1 = 55, and 1 second gives 18.
  const long ticks = 18L * seconds + std::lround(seconds / 5.0);
  const Nanos end = now() + ticks * pc_tick;
  const std::optional<Nanos> tick_due = timer_.next_due();
  // Keys typed before the pause began do not end it.
  if (!keyboard_.is_stream()) gather_keys();
  const std::uint64_t arrived_before = keys_arrived_;
  for (;;) {
    const Nanos t = now();
    // The pause ends at its own time, at the tick that was next due when it began, or when a key
    // arrives. Arrivals are counted because the queue may already hold older keys. A tick reached
    // here is only marked; a later step draws it.
    if (t >= end || (tick_due && t >= *tick_due) || keys_arrived_ != arrived_before) {
      timer_.update(t);
      return;
    }
    const Nanos until = tick_due ? std::min(end, *tick_due) : end;
    const std::size_t before = keys_.size();
    keyboard_.wait(keys_, until);
    keys_arrived_ += keys_.size() - before;
  }
}

std::string Console::date_text() {
  between_steps();
  return console::date_text(clocks_.wall());
}

std::string Console::time_text() {
  between_steps();
  return console::time_text(clocks_.wall());
}

void Console::release_screen(bool clear_follows) {
  screen_.set_cursor(true, CursorShape::underline);
  if (clear_follows) {
    // A clear makes the unsent frame pointless, but not the bells sounded before it, so those
    // still ring.
    display_.give_up_unsent();
    ring_bells();
  } else {
    flush();
  }
  display_.release(screen_);
}

void Console::reclaim_screen(Aftermath aftermath) {
  const std::size_t before = keys_.size();
  const std::optional<Position> where = display_.reclaim(keys_, aftermath);
  keys_arrived_ += keys_.size() - before;
  screen_.set_cursor(false);
  if (display_.is_stream()) return;
  switch (aftermath) {
    // Returning here keeps the model's own cursor position; the other outcomes take the one the
    // display reports, or the top left when it knows none.
    case Aftermath::unchanged: return;  // as it was released
    case Aftermath::known_clear:
    case Aftermath::cleared: screen_.cleared_by_other(aftermath == Aftermath::known_clear, damage_); break;
    case Aftermath::unknown: screen_.drawn_by_other(damage_); break;
  }
  const Position at = where.value_or(Position{1, 1});
  screen_.move_to(std::clamp(at.row, 1, screen_rows), std::clamp(at.column, 1, screen_columns));
  if (screen_.row() == screen_rows) do_line_end();
}

namespace {

// The bytes that act on the screen instead of showing a glyph.
constexpr bool acts(std::uint8_t byte) {
  // This set must match the cases of write_byte. A byte handled there but missing here would be
  // drawn as a glyph, as it would never reach the switch.
  return byte == 7 || byte == 9 || byte == 10 || byte == 11 || byte == 12 || byte == 13 ||
         (byte >= 28 && byte <= 31);
}

}  // namespace

void Console::write_bytes(std::string_view text) {
  if (display_.is_stream()) {
    write_stream(text);
    return;
  }
  const Cell p = pen();
  std::size_t i = 0;
  while (i < text.size()) {
    if (acts(static_cast<std::uint8_t>(text[i]))) {
      write_byte(static_cast<std::uint8_t>(text[i++]));
      continue;
    }
    // Bytes that do not act go to the model as one run: "ab", a tab and "cd" make three steps, two
    // runs with the tab between them.
    std::size_t j = i;
    while (j < text.size() && !acts(static_cast<std::uint8_t>(text[j]))) ++j;
    scrolls_ += static_cast<std::uint64_t>(screen_.glyphs(text.substr(i, j - i), p, damage_));
    i = j;
  }
}

void Console::write_stream(std::string_view text) {
  // Each byte 10 or 13 goes out as CR LF, the rest as it stands.
  const char* const end = text.data() + text.size();
  const char* start = text.data();
  for (;;) {
    // The two bytes are not paired: "a", CR, LF, "b" goes out with two line ends between the
    // letters.
    const char* found = find_byte<'\n', '\r'>(start, end);
    if (found == end) break;
    display_.write_stream(std::string_view(start, static_cast<std::size_t>(found - start)));
    display_.write_stream("\r\n");
    start = found + 1;
  }
  display_.write_stream(std::string_view(start, static_cast<std::size_t>(end - start)));
}

void Console::write_glyphs(std::string_view text) {
  if (display_.is_stream()) return;
  scrolls_ += static_cast<std::uint64_t>(screen_.glyphs(text, pen(), damage_));
}

void Console::line_end() {
  if (display_.is_stream())
    display_.write_stream("\r\n");
  else
    do_line_end();
}

void Console::wrap_line() {
  if (!display_.is_stream()) do_line_end();
}

void Console::send_to_stream(std::string_view bytes) {
  if (display_.is_stream()) display_.write_stream(bytes);
}

Key Console::wait_key() {
  // Looking for keys first lets one already typed be taken without sending a frame.
  if (keys_.empty() && !keyboard_.is_stream()) gather_keys();
  if (keys_.empty() || keys_wait_for_screen()) {
    flush_for_wait();
    // A queued key is not enough while the terminal cannot show the screen, so the loop may go
    // round many times with keys waiting; the queue is therefore cut to its limit on each pass.
    while (keys_.empty() || keys_wait_for_screen()) {
      const std::size_t before = keys_.size();
      keyboard_.wait(keys_, std::nullopt);
      keys_arrived_ += keys_.size() - before;
      limit_key_queue();
    }
    after_wait();
  }
  return take_key();
}

bool Console::key_waiting() {
  if (keys_.empty() && !keyboard_.is_stream()) gather_keys();
  return !keys_.empty() && !keys_wait_for_screen();
}

Key Console::take_key() {
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void Console::discard_keys() {
  // Keys that have arrived but are not yet queued are gathered first, or they would survive the
  // discard.
  gather_keys();
  keys_.clear();
}

void Console::idle() {
  flush_for_wait();
  const std::size_t before = keys_.size();
  // With no tick to come, next_due is nullopt and only the keyboard can end the wait.
  keyboard_.wait(keys_, timer_.next_due());
  keys_arrived_ += keys_.size() - before;
  limit_key_queue();
  after_wait();
}

void Console::after_wait() { timer_.update(now()); }

void Console::show_cursor(CursorShape shape) { screen_.set_cursor(true, shape); }

void Console::hide_cursor() { screen_.set_cursor(false); }

void Console::flush() {
  // A stream holds its bytes until a wait, or until it has a good many.
  if (!display_.is_stream()) show();
}

void Console::flush_for_wait() {
  if (display_.is_stream())
    display_.present(screen_, damage_);
  else
    show();
}

void Console::ring_bells() {
  // Bells are counted, not flagged: three sounded while keys were waiting ring three times after
  // the next frame.
  for (; bells_ > 0; --bells_) display_.bell();
}

void Console::show() {
  display_.present(screen_, damage_);
  // What was written before a bell shows before it rings.
  ring_bells();
}

void Console::write_byte(std::uint8_t byte) {
  switch (byte) {
    case 7: sound_bell(); break;
    case 9: scrolls_ += static_cast<std::uint64_t>(screen_.tab(pen(), damage_)); break;
    case 10:
    case 13: do_line_end(); break;
    case 11: screen_.home(); break;
    case 12: screen_.clear(pen(), damage_); break;
    case 28: screen_.cursor_right(); break;
    case 29: screen_.cursor_left(); break;
    case 30: screen_.cursor_up(); break;
    case 31: screen_.cursor_down(); break;
    default: {
      const char glyph = static_cast<char>(byte);
      scrolls_ += static_cast<std::uint64_t>(screen_.glyphs(std::string_view(&glyph, 1), pen(), damage_));
      break;
    }
  }
}

void Console::sound_bell() {
  if (display_.is_stream()) return;
  // The bell rings with the frame that shows what came before it: now, or,
  // with keys waiting, at the next real wait.
  ++bells_;
  if (!key_waiting()) show();
}

void Console::do_line_end() {
  // Glyphs and tabs return their scrolls, but for a line end the count is made here, and before
  // the call, while the row is still the old one.
  if (screen_.row() >= text_rows) ++scrolls_;
  screen_.line_end(pen(), damage_);
}

void Console::gather_keys() {
  const std::size_t before = keys_.size();
  // The earliest possible time is a deadline long past, so the wait only collects what is there.
  keyboard_.wait(keys_, Nanos::min());
  keys_arrived_ += keys_.size() - before;
  limit_key_queue();
}

void Console::limit_key_queue() {
  // The cut is made at the back, so the oldest keys stay. The dropped ones remain counted in
  // keys_arrived_.
  if (keys_.size() > key_queue_capacity) keys_.resize(key_queue_capacity);
}

}  // namespace console
