/*
 * The real display writes into a temporary file, and deliver plays the new part of that file to
 * the test terminals. Presenting, ringing the bell, releasing and reclaiming each go through
 * settle, which carries bytes out and answers back until both directions are quiet; a frame is
 * compared with the model only after that. Faults gather as text in failures instead of stopping
 * the run, so the test must look at that string. finish takes the display down and then checks the
 * picture left behind.
 */
#include "support/posix/played_display.h"

#include <unistd.h>

#include <stdexcept>

#include "posix/signals.h"
#include "support/strict_terminal.h"
#include "terminal/renderer.h"
#include "terminal/terminal_codes.h"

namespace support {

PlayedDisplay::PlayedDisplay(const terminal::TerminalProfile& profile,
                             std::vector<TestTerminal*> terminals, bool answers)
    : profile_(profile), codes_(profile), terminals_(std::move(terminals)), file_(std::tmpfile()) {
  // A file is no terminal: its line settings and size stay as they are
  // (80x25).
  tty_ = std::make_unique<platform::TtyMode>(fileno(file_));
  writer_ = std::make_unique<platform::TerminalWriter>(fileno(file_), clocks_);
  if (answers) {
    platform::signals::install();
    if (pipe(keys_) != 0) throw std::runtime_error("no pipe for the answers");
    // Without answers no key reader is made, and the display below is given a null pointer for it.
    keyboard_ = std::make_unique<platform::TerminalKeyboard>(keys_[0], profile.charset, clocks_);
    keyboard_->set_output(writer_.get());
  }
  display_ =
      std::make_unique<platform::TerminalDisplay>(profile_, *tty_, *writer_, keyboard_.get());
  // The answers to the questions of the start come back once the first
  // frame has gone, as from a local terminal.
  deliver();
}

PlayedDisplay::~PlayedDisplay() {
  // Taken down in reverse order of making, as the display uses the other three and the key reader
  // was given the writer. The file closes after them because tty_ and writer_ use its descriptor.
  display_.reset();
  keyboard_.reset();
  writer_.reset();
  tty_.reset();
  std::fclose(file_);
  for (int fd : keys_)
    if (fd >= 0) close(fd);
}

void PlayedDisplay::deliver() {
  char buffer[65536];
  for (;;) {
    // pread leaves the file position alone. The writer shares that position through the same
    // descriptor, so a plain read would move the place where its next bytes land.
    const ssize_t n = pread(fileno(file_), buffer, sizeof buffer, offset_);
    if (n <= 0) break;
    offset_ += n;
    write_from_outside(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

void PlayedDisplay::settle() {
  for (;;) {
    const long before = offset_;
    deliver();
    if (!keyboard_) return;
    // When answers are wanted the first terminal must be a StrictTerminal, as the cast's result is
    // used directly.
    auto* answering = dynamic_cast<StrictTerminal*>(terminals_.front());
    std::string answers;
    for (const std::string& a : answering->replies) answers += a;
    // The terminals were all fed the same questions, but just one set of answers may go back, so
    // the others' replies are dropped.
    for (TestTerminal* t : terminals_)
      if (auto* strict = dynamic_cast<StrictTerminal*>(t)) strict->replies.clear();
    if (!answers.empty() && write(keys_[1], answers.data(), answers.size()) < 0)
      throw std::runtime_error("the answers' way back is full");
    // One look: the answers are taken, and the writer sends what they let go.
    std::deque<console::Key> keys;
    keyboard_->wait(keys, clocks_.monotonic());
    // Quiet means that this round played no bytes, passed no answers and left none held in the
    // writer. An answer may release held output, which takes another round to deliver; stopping
    // earlier would compare a half-drawn frame.
    if (offset_ == before && answers.empty() && !writer_->pending()) return;
  }
}

void PlayedDisplay::write_from_outside(std::string_view bytes) {
  wire += bytes;
  for (TestTerminal* t : terminals_) t->feed(bytes);
}

void PlayedDisplay::check(const console::Screen& screen, const std::string& when) {
  for (std::size_t i = 0; i < terminals_.size(); ++i) {
    const std::string diff = differences(screen, *terminals_[i], codes_);
    const std::string errors = terminals_[i]->errors();
    // The length is tested before adding, so a report that starts below 4000 characters is kept
    // whole and the text may end somewhat longer.
    if (!diff.empty() && failures.size() < 4000)
      failures += profile_.name + ", terminal " + std::to_string(i) + ", " + when + ":\n" + diff;
    // A text already recorded is not added again, so an error that terminals go on reporting in
    // later frames appears once.
    if (!errors.empty() && failures.find(errors) == std::string::npos && failures.size() < 4000)
      failures += profile_.name + ", terminal " + std::to_string(i) + ", " + when +
                  ", unknown sequences:\n" + errors;
  }
}

void PlayedDisplay::present(const console::Screen& screen, console::Damage& damage) {
  // Kept because finish has no screen passed to it and compares against the last one seen.
  last_ = screen;
  display_->present(screen, damage);
  settle();
  ++frames;
  check(screen, "frame " + std::to_string(frames));
}

void PlayedDisplay::bell() {
  display_->bell();
  settle();
  // What was written before the bell shows when it rings.
  if (console_) check(console_->screen(), "at the bell");
}

void PlayedDisplay::release(const console::Screen& screen) {
  last_ = screen;
  display_->release(screen);
  settle();
}

std::optional<console::Position> PlayedDisplay::reclaim(std::deque<console::Key>& typed,
                                                        console::Aftermath aftermath) {
  auto where = display_->reclaim(typed, aftermath);
  settle();
  return where;
}

void PlayedDisplay::finish() {
  // The answer to a question in flight comes before the end, as the end
  // would wait for it.
  settle();
  display_.reset();
  keyboard_.reset();
  writer_.reset();
  // Bytes written during the teardown reach the terminals through this last delivery; the file
  // itself is still open.
  deliver();
  // At the end the picture stays, and the cursor shows on the model's cell.
  console::Screen end = last_;
  end.set_cursor(true, end.cursor_shape());
  for (std::size_t i = 0; i < terminals_.size(); ++i) {
    const TermCursor c = terminals_[i]->cursor();
    // The model's column may lie past the last one: on 80 columns, 81 is compared as 80.
    const int column = std::min(end.column(), console::screen_columns);
    if (c.row != end.row() || c.column != column || (!profile_.cnorm.empty() && !c.visible))
      failures += profile_.name + ", terminal " + std::to_string(i) + ", at the end: cursor at " +
                  std::to_string(c.row) + "," + std::to_string(c.column) +
                  (c.visible ? "" : " hidden") + "\n";
  }
  // The cursor was checked above, so the cells are compared with it off in the model and with
  // codes made from a profile without civis.
  console::Screen cells = last_;
  cells.set_cursor(false);
  terminal::TerminalProfile without_cursor = profile_;
  without_cursor.civis.clear();
  const terminal::TerminalCodes codes(without_cursor);
  for (std::size_t i = 0; i < terminals_.size(); ++i) {
    const std::string diff = differences(cells, *terminals_[i], codes);
    if (!diff.empty())
      failures += profile_.name + ", terminal " + std::to_string(i) + ", at the end:\n" + diff;
  }
}

console::RunOutcome PlayedInterpreter::run(std::string_view command_line, bool) {
  console::RunOutcome outcome;
  outcome.bundled = !foreign_;
  ++runs;
  const terminal::TerminalProfile& profile = display_.profile();
  // Checked before the command is looked at, so runs other than "cls" test the cursor too. A
  // profile without cnorm or ss skips the matching check.
  for (std::size_t i = 0; i < display_.terminals().size(); ++i) {
    const TermCursor c = display_.terminals()[i]->cursor();
    if (!profile.cnorm.empty() && !c.visible)
      display_.failures += profile.name + ": cursor hidden during the run\n";
    if (!profile.ss.empty() && c.shape != 4)
      display_.failures +=
          profile.name + ": cursor shape " + std::to_string(c.shape) + " during the run\n";
  }
  if (command_line != "cls") return outcome;
  if (foreign_) {
    const terminal::TerminalCodes codes(profile);
    // Attributes are reset before the clear, so the screen is cleared in the terminal's own
    // colours. The typed line then stands on row 1 and a new prompt on row 2.
    display_.write_from_outside(codes.sgr0.bytes + codes.clear + "C:\\BBS>cls" + codes.cup(2, 1) +
                                "C:\\BBS>");
  } else {
    display_.write_from_outside(terminal::clear_screen_bytes(profile, 25, 80));
  }
  return outcome;
}

}  // namespace support
