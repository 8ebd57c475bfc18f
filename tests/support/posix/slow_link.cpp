/*
 * Puts a simulated line of limited speed between the real display and a test terminal, with a test
 * clock deciding when each byte arrives. Output is pulled from one pipe, given crossing times by
 * send_on and fed to the terminal by carry once those times are reached; answers and typed keys
 * return through a time-ordered queue into a second pipe. wait drives this loop for the program,
 * and when the line is idle it compares terminal and model, then jumps to the next event.
 */
#include "support/posix/slow_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "console/failure.h"
#include "posix/signals.h"
#include "support/strict_terminal.h"
#include "terminal/renderer.h"

namespace support {
namespace {

// How far the test's clock moves at most between two looks at the link.
constexpr console::Nanos step = std::chrono::milliseconds(5);

}  // namespace

SlowLink::SlowLink(const terminal::TerminalProfile& profile, Settings settings)
    : profile_(profile), codes_(profile), settings_(settings) {
  platform::signals::install();
  if (pipe(out_) != 0 || pipe(in_) != 0) throw std::runtime_error("no pipe for the link");
  // Lets pull stop when the pipe is empty; a blocking read would hang, as the write end stays open
  // in this same process.
  fcntl(out_[0], F_SETFL, O_NONBLOCK);
  // A pipe is no terminal: its size is 80x25 and it tells no speed, as a
  // pseudo-terminal behind SSH tells none.
  tty_ = std::make_unique<platform::TtyMode>(out_[1]);
  writer_ = std::make_unique<platform::TerminalWriter>(out_[1], clocks);
  keyboard_ = std::make_unique<platform::TerminalKeyboard>(in_[0], profile.charset, clocks);
  keyboard_->set_output(writer_.get());
  if (profile.name == "ansi-bbs" || settings.strict) {
    terminal_ = std::move(
        strict_terminals(profile, settings.strict.value_or(StrictTerminal::Quirks{})).front());
  } else {
    auto vterm = std::make_unique<VtermTerminal>();
    // Replies collect here while the terminal is being fed, and carry then sends or drops them.
    vterm->on_reply = [this](std::string_view bytes) { answers_ += bytes; };
    terminal_ = std::move(vterm);
  }
  display_ =
      std::make_unique<platform::TerminalDisplay>(profile_, *tty_, *writer_, keyboard_.get());
  // What the display wrote while starting goes onto the link now, at the clock's present time.
  pull();
}

SlowLink::~SlowLink() {
  // The display uses the other three, and the key reader was given the writer, so they go in
  // reverse order of making; the pipes close last.
  display_.reset();
  keyboard_.reset();
  writer_.reset();
  tty_.reset();
  for (int fd : {out_[0], out_[1], in_[0], in_[1]})
    if (fd >= 0) close(fd);
}

// With a delay of 100 ms, bytes typed at 200 ms arrive at 300 ms and are queued behind others due
// at 300 ms. Keeping the queue sorted lets carry look at its front alone.
void SlowLink::type_at(console::Nanos at, std::string bytes) {
  // After whatever arrives at the same time or before.
  const console::Nanos arrives = at + settings_.delay;
  auto place =
      std::upper_bound(back_.begin(), back_.end(), arrives,
                       [](console::Nanos t, const auto& entry) { return t < entry.first; });
  back_.insert(place, {arrives, std::move(bytes)});
}

void SlowLink::pull() {
  char buffer[4096];
  for (ssize_t n; (n = read(out_[0], buffer, sizeof buffer)) > 0;)
    send_on(std::string_view(buffer, static_cast<std::size_t>(n)));
}

void SlowLink::send_on(std::string_view bytes) {
  // Ten bits a byte, in nanoseconds: at 9600 bits per second a byte takes 1,041,666 ns. The speed
  // must be above zero.
  const auto byte_time =
      console::Nanos{static_cast<std::int64_t>(10e9 / settings_.bits_per_second)};
  for (char b : bytes) {
    // A byte starts when the one before it has crossed, or now if the link is free. Three bytes
    // sent together at 9600 finish about 1.04, 2.08 and 3.12 ms later.
    link_free_ = std::max(link_free_, clocks.monotonic()) + byte_time;
    crossing_.push_back({link_free_, b});
  }
}

void SlowLink::carry() {
  const console::Nanos now = clocks.monotonic();
  std::string shown;
  // Crossing times only grow, so the first byte that is not yet due ends the search.
  while (!crossing_.empty() && crossing_.front().first <= now) {
    shown += crossing_.front().second;
    crossing_.pop_front();
  }
  if (!shown.empty()) {
    wire += shown;
    bytes_shown += shown.size();
    terminal_->feed(shown);
    if (auto* strict = dynamic_cast<StrictTerminal*>(terminal_.get())) {
      for (const std::string& a : strict->replies) answers_ += a;
      strict->replies.clear();
    }
    // An answer leaves when its question is shown and still has the delay ahead of it. With
    // answers switched off it is dropped by the clear that follows.
    if (settings_.answers && !answers_.empty()) type_at(now, answers_);
    answers_.clear();
    if (on_shown) on_shown(now);
  }
  while (!back_.empty() && back_.front().first <= now) {
    // A reference into the queue, so the entry is popped only after the write.
    const std::string& bytes = back_.front().second;
    if (write(in_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("the link's way back is full");
    back_.pop_front();
  }
}

// Bytes can be held up on the link or in the writer, and a question may still lack its answer.
// Keys on their way back do not count, so wait looks at back_ itself.
bool SlowLink::idle() const {
  return crossing_.empty() && !writer_->pending() && !writer_->clock().question_pending();
}

void SlowLink::check(const char* when) {
  if (!console_ || failures.size() > 4000) return;
  const std::string diff = differences(console_->screen(), *terminal_, codes_);
  const std::string errors = terminal_->errors();
  if (!errors.empty() && failures.find(errors) == std::string::npos)
    failures += "unknown sequences:\n" + errors;
  if (!diff.empty()) failures += std::string(when) + ":\n" + diff;
}

void SlowLink::wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) {
  const std::size_t before = queue.size();
  for (;;) {
    // The order matters: carry puts due answers into the pipe, the key reader takes them and may
    // let the writer send more, and pull then puts that output on the link before the clock moves.
    carry();
    keyboard_->wait(queue, clocks.monotonic());  // one look: no wait
    pull();
    if (queue.size() > before) return;
    const console::Nanos now = clocks.monotonic();
    if (until && now >= *until) return;
    console::Nanos next = now + step;
    if (idle()) {
      // Everything sent has crossed and nothing waits to go: the terminal
      // shows the model, and nothing happens before the next key or tick.
      check("at a wait, all sent");
      // With no limit, no key on its way and an idle link, no event could end this wait.
      if (!until && back_.empty()) throw console::InputEnded{};
      // An idle link needs no small steps: at 100 ms, with a key due at 340 ms and a limit at 1000
      // ms, the clock goes straight to 340 ms.
      next = until.value_or(console::Nanos::max());
      if (!back_.empty()) next = std::min(next, back_.front().first);
    }
    if (until) next = std::min(next, *until);
    clocks.advance_to(next);
  }
}

void SlowLink::finish() {
  // What the program still held goes as the answers let it, and the
  // answers given up on are forgotten, as the program's end would wait.
  const console::Nanos end = clocks.monotonic() + std::chrono::seconds(60);
  // The limit is sixty seconds of test time, so a question that stays unanswered cannot keep this
  // loop running for ever.
  while (!idle() && clocks.monotonic() < end) {
    carry();
    std::deque<console::Key> keys;
    keyboard_->wait(keys, clocks.monotonic());
    pull();
    clocks.advance(step);
  }
  clocks.advance(std::chrono::seconds(6));
  std::deque<console::Key> keys;
  keyboard_->wait(keys, clocks.monotonic());
  display_.reset();
  pull();
  while (!crossing_.empty()) {
    // The last byte has the latest crossing time, so one jump makes the whole queue due.
    clocks.advance_to(crossing_.back().first);
    carry();
  }
}

console::RunOutcome SlowLink::Interpreter::run(std::string_view command_line, bool) {
  console::RunOutcome outcome;
  outcome.bundled = true;
  if (command_line != "cls") return outcome;
  // Output the program has already written must take its place on the link first, or the clear
  // would overtake it and wipe the wrong picture.
  link_.pull();
  link_.send_on(terminal::clear_screen_bytes(link_.profile_, 25, 80));
  return outcome;
}

}  // namespace support
