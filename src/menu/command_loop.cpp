#include "menu/command_loop.h"

#include <vector>

#include "console/failure.h"
#include "logs/catalogue.h"
#include "logs/mailer.h"
#include "logs/viewer.h"
#include "menu/clock.h"
#include "menu/exit_screen.h"
#include "menu/menu.h"
#include "notices/notice.h"
#include "print/print_job.h"

namespace menu {
namespace {

// The one command that acts while the terminal is too small to show the
// menu: the sysop can leave without seeing it, and nothing else is done
// unseen.
constexpr std::string_view exit_keys = "xX";

std::vector<MenuCommand> make_commands() {
  std::vector<MenuCommand> commands;
  auto both_cases = [&](std::string_view keys, const char* name,
                        std::function<program::Next(program::Program&)> run) {
    commands.push_back({keys.substr(0, 1), name, run});
    commands.push_back({keys.substr(1, 1), name, run});
  };
  for (const logs::LogSpec& log : logs::log_catalogue())
    both_cases(log.view_keys, "view command",
               [&log](program::Program& p) { return logs::view_log(p, log); });
  for (const logs::LogSpec& log : logs::log_catalogue())
    both_cases(log.print_keys, "print command",
               [&log](program::Program& p) { return print::print_log(p, log); });
  both_cases("iI", "mailer command", [](program::Program& p) { return logs::view_mailer_log(p); });
  both_cases(exit_keys, "exit command",
             [](program::Program& p) -> program::Next { show_exit_screen(p); });
  return commands;
}

const MenuCommand* find_command(std::string_view key) {
  for (const MenuCommand& command : menu_commands())
    if (command.key == key) return &command;
  return nullptr;
}

void command_loop(program::Program& program) {
  console::Console& console = program.console;
  program::Next next = program::Next::return_to_menu;
  for (;;) {
    try {
      if (next == program::Next::return_to_menu) return_to_menu(program);
      if (next == program::Next::draw_menu) draw_menu(console);
      next = program::Next::command_loop;
      console.between_steps();
      const std::string key = console.poll_key(exit_keys);
      if (key.empty()) {
        console.idle();
        continue;
      }
      if (const MenuCommand* command = find_command(key)) {
        program.place = command->name;
        next = command->run(program);
      }
    } catch (const console::Failure&) {
      // Before the first command, or during a notice, nothing catches it.
      if (program.armed == program::NoticeKind::none || program.notice_in_progress) throw;
      notices::show_notice(program);
      next = program::Next::return_to_menu;
    }
  }
}

}  // namespace

std::span<const MenuCommand> menu_commands() {
  static const std::vector<MenuCommand> commands = make_commands();
  return commands;
}

void return_to_menu(program::Program& program) {
  program.console.set_color(7, 0);
  program.console.clear_screen();
  draw_menu(program.console);
}

int run(program::Program& program) {
  console::Console& console = program.console;
  console.set_tick_handler([&console] { deliver_tick(console); });
  try {
    try {
      command_loop(program);
    } catch (const program::ProgramEnd&) {
    } catch (const console::Break&) {
      notices::report_break(program);
    } catch (const console::Failure& failure) {
      notices::report_uncaught(program, failure);
    }
  } catch (const console::InputEnded&) {
    // Redirected input has ended: the program ends at once.
  } catch (const console::Failure&) {
    // Failing again while reporting: nothing more can be shown.
  } catch (const console::Break&) {
  }
  program.file.close_line_file();
  console.timer().running = false;
  console.flush();
  return 0;
}

}  // namespace menu
