#include "menu/exit_screen.h"

#include "console/command.h"

namespace menu {

void show_exit_screen(program::Program& program) {
  console::Console& console = program.console;
  console::run_command(console, program.interpreter, "cls");
  // Each line starts at column 20; the framed texts of rows 6 and 8 are
  // centred under the 37 characters of the first.
  struct BannerLine {
    int row, color;
    const char* text;
  };
  static constexpr BannerLine banner[] = {
      {5, 3, "= Thank you for using Quorvane Logs ="},
      {6, 5, "   = Keep your board's logs tidy ="},
      {7, 10, "          = Version " ZURORA_VERSION " ="},
      {8, 8, "         = Goodbye, sysop! ="},
  };
  for (const BannerLine& line : banner) {
    console.locate(line.row, 20);
    console.set_color(line.color, 0, 0);
    console.put_line(line.text);
  }
  throw program::ProgramEnd{};
}

}  // namespace menu
