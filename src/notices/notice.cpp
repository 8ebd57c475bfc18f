#include "notices/notice.h"

#include <string>

namespace notices {
namespace {

constexpr int frame = 2;  // green
constexpr int words = 4;  // red

void file_notice(console::Console& console) {
  console.locate(12, 29);
  console.set_color(frame, 0);
  console.put_text("= ");
  console.set_color(words, 0);
  console.put_text("File not found");
  console.set_color(frame, 0);
  console.put_line(" =");
  console.put_line(" ");
}

// This notice is 22 columns wide, 27 to 48, and the file notice 18, 29 to 46, so both share one
// centre.
void printer_notice(console::Console& console) {
  console.locate(12, 27);
  console.set_color(frame, 0);
  console.put_text("= ");
  console.set_color(words, 0);
  console.put_text("Is the ");
  static constexpr struct {
    char letter;
    int color;
  } printer_letters[] = {{'P', 9}, {'R', 1}, {'I', 3}, {'N', 5}, {'T', 6}, {'E', 7}, {'R', 8}};
  for (const auto& letter : printer_letters) {
    console.set_color(letter.color, 0);
    console.put_text(std::string(1, letter.letter));
  }
  console.set_color(words, 0);
  console.put_text(" ON?");
  console.set_color(frame, 0);
  console.put_line(" =");
  console.put_line("");
}

void hit_any_key(console::Console& console) {
  console.line_end();
  console.write_bytes("Hit any key to return to system");
  console.wait_key();
}

}  // namespace

void show_notice(program::Program& program) {
  console::Console& console = program.console;
  program.notice_in_progress = true;
  {
    const console::Console::TickHold hold(console);
    console.set_color(1, 0);
    console.clear_screen();
    console.beep();
    if (program.armed == program::NoticeKind::printer)
      printer_notice(console);
    else
      file_notice(console);
    console.pause_seconds(3);
  }
  program.notice_in_progress = false;
}

void report_uncaught(program::Program& program, const console::Failure& failure) {
  console::Console& console = program.console;
  const console::Console::TickHold hold(console);
  console.line_end();
  console.write_bytes(std::string(failure.message()) + " in ZURORA, " + program.place);
  console.line_end();
  if (console.input_is_stream() || console.output_is_stream()) return;
  console.line_end();
  console.write_bytes("Hit any key to return to system");
  console.pause_seconds(1);
  console.discard_keys();
  console.wait_key();
  console.line_end();
}

void report_break(program::Program& program) {
  console::Console& console = program.console;
  const console::Console::TickHold hold(console);
  console.write_bytes("*Break*");
  hit_any_key(console);
}

}  // namespace notices
