/*
 * Time stands still here until a test or a keyboard wait moves it: the wall clock is computed from
 * the monotonic count, and a wait with no entry due jumps the clock to the next scripted entry or
 * to its own limit. Script entries leave in order, and one may carry a key, a time and an action.
 * The display copies the presented screen, so a test can compare it with the color strings built
 * at the end.
 */
#include "support/fake_platform.h"

#include "console/failure.h"

namespace support {

namespace {
constexpr std::int64_t ns_per_second = 1'000'000'000;
constexpr std::int64_t ns_per_day = 86'400 * ns_per_second;
}  // namespace

FakeClocks::FakeClocks() { set_time_of_day(9, 30, 0); }

console::WallTime FakeClocks::wall() {
  // With the clock at 1000 s and the time set to 9:30:00 (34200 s), the offset is 33200 s; ten
  // seconds later the sum is 34210 s, 9:30:10. Past midnight the time wraps, while the date stays
  // as set_date left it.
  std::int64_t of_day = (wall_at_zero_ + now_).count() % ns_per_day;
  // The remainder of a negative sum is negative: -1 s becomes 86399 s, 23:59:59.
  if (of_day < 0) of_day += ns_per_day;
  console::WallTime t;
  t.year = year_;
  t.month = month_;
  t.day = day_;
  std::int64_t seconds = of_day / ns_per_second;
  t.hour = static_cast<int>(seconds / 3600);
  t.minute = static_cast<int>(seconds / 60 % 60);
  t.second = static_cast<int>(seconds % 60);
  t.nanos = of_day % ns_per_second;
  return t;
}

void FakeClocks::set_time_of_day(int hour, int minute, int second, std::int64_t nanos) {
  std::int64_t of_day = (hour * 3600LL + minute * 60LL + second) * ns_per_second + nanos;
  wall_at_zero_ = Nanos{of_day} - now_;
}

void FakeClocks::set_date(int year, int month, int day) {
  year_ = year;
  month_ = month;
  day_ = day;
}

void ScriptedKeyboard::wait(std::deque<Key>& queue, std::optional<Nanos> until) {
  // A limit that is not in the future asks for a look without blocking, so it is not counted.
  if (!until || *until > clocks_.monotonic()) ++waits_;
  const std::size_t before = queue.size();
  // Everything due by now arrives at once, in script order; an entry not
  // yet due holds back the ones after it.
  auto deliver_due = [&] {
    while (!script_.empty() && (!script_.front().at || *script_.front().at <= clocks_.monotonic())) {
      // The entry is off the script before its action runs, so an action that scripts more keys
      // does not disturb it.
      Entry entry = std::move(script_.front());
      script_.pop_front();
      if (entry.action) entry.action();
      if (entry.key) queue.push_back(*entry.key);
    }
  };
  deliver_due();
  // Keys that were already unread do not end the wait; a new one must have arrived.
  if (queue.size() > before) return;
  if (until && *until <= clocks_.monotonic()) return;
  if (on_block) on_block();
  if (script_.empty()) {
    // Keys are still waiting to be read (a pause that they do not end):
    // time runs to the limit.
    if (until && !queue.empty()) {
      clocks_.advance_to(*until);
      return;
    }
    // Nothing more will come: the input has ended, which ends the scenario
    // rather than idling for ever.
    throw console::InputEnded{};
  }
  const Nanos next = *script_.front().at;
  // The limit comes first: with a key due in 500 ms and a limit in 200 ms, the clock moves 200 ms
  // and the key stays scripted.
  if (until && *until < next) {
    clocks_.advance_to(*until);
    return;
  }
  clocks_.advance_to(next);
  deliver_due();
}

Nanos ScriptedKeyboard::last_time() const {
  // A test may have moved the clock past entries still in the script, hence the later of the two
  // times. With the last entry at 3 s and the clock at 1 s, press_after(2s) schedules 5 s.
  for (auto it = script_.rbegin(); it != script_.rend(); ++it)
    if (it->at) return std::max(*it->at, clocks_.monotonic());
  return clocks_.monotonic();
}

void ScriptedKeyboard::type(std::string_view bytes) {
  for (char c : bytes) script_.push_back({Key::character(static_cast<std::uint8_t>(c)), std::nullopt, {}});
}

void ScriptedKeyboard::press_after(Nanos after, Key key) {
  script_.push_back({key, last_time() + after, {}});
}

void ScriptedKeyboard::type_after(Nanos after, std::string_view bytes, std::function<void()> action) {
  // Taken once, so the bytes arrive together; asking again in the loop would space them out.
  const Nanos at = last_time() + after;
  for (char c : bytes) {
    script_.push_back({Key::character(static_cast<std::uint8_t>(c)), at, std::move(action)});
    // A moved-from function has an unspecified value, so it is emptied: the action belongs to the
    // first byte alone.
    action = {};
  }
}

void ScriptedKeyboard::pause(Nanos length, std::function<void()> action) {
  script_.push_back({std::nullopt, last_time() + length, std::move(action)});
}

void MemoryDisplay::present(const console::Screen& screen, console::Damage& damage) {
  shown = screen;
  damage.clear();
  if (on_present) on_present(screen);
}

void MemoryDisplay::release(const console::Screen& screen) {
  ++releases;
  released_cursor_visible = screen.cursor_visible();
  if (on_release) on_release();
}

std::optional<console::Position> MemoryDisplay::reclaim(std::deque<Key>& typed, console::Aftermath aftermath) {
  last_aftermath = aftermath;
  for (Key key : typed_during_release) typed.push_back(key);
  // Cleared so that a second reclaim does not hand over the same keys.
  typed_during_release.clear();
  return reclaim_position;
}

std::string trim_right(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string FakeTerminal::row(int r) const { return trim_right(console.screen().row_text(r)); }

std::string cell_colors(const console::Screen& screen, int row, int column) {
  // Two characters a cell and columns from 1: column 3 starts at offset 4.
  return screen.row_colors(row).substr((column - 1) * 2, 2);
}

std::string color_runs(std::initializer_list<std::pair<int, const char*>> runs) {
  std::string out;
  // {2, "e4"}, {1, "k7"} gives "e4e4k7".
  for (const auto& [count, colors] : runs)
    for (int i = 0; i < count; ++i) out += colors;
  return out;
}

}  // namespace support
