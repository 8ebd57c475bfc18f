// zurora-cmd on Linux: the drive map, the terminal's own clear, the printer
// device or the channel handed down in ZURORA_PRINTER_FD.
#include "cmd/cmd_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "console/drive_map.h"
#include "posix/printer_device.h"
#include "posix/terminfo_profile.h"
#include "terminal/renderer.h"
#include "terminal/terminal_profile.h"

namespace cmd::host {

namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class ChannelPrinter : public Printer {
 public:
  explicit ChannelPrinter(std::unique_ptr<platform::PrinterChannel> channel) : channel_(std::move(channel)) {}
  void write(std::string_view bytes) override { channel_->write_bytes(bytes); }
  void finish() override { channel_->end_job(); }

 private:
  std::unique_ptr<platform::PrinterChannel> channel_;
};

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

std::string start() {
  // A handed pipe whose reader has gone is a printer failure to report,
  // not a reason to die without a word.
  signal(SIGPIPE, SIG_IGN);
  const std::string fault = console::drive_map_from_environment();
  return fault.empty() ? fault : "zurora-cmd: " + fault;
}

void clear_screen() {
  // Piped or redirected output has no screen to clear.
  if (!isatty(STDOUT_FILENO)) return;
  // The screen is cleared to grey on black, the PC's own colours, the way
  // the terminal allows; one that cannot place the cursor is left alone.
  const platform::ProfileChoice choice =
      platform::choose_profile(std::getenv("TERM"), terminal::charset_from_environment().charset);
  if (!choice.profile) return;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    size.ws_row = 25;
    size.ws_col = 80;
  }
  write_all(STDOUT_FILENO, terminal::clear_screen_bytes(*choice.profile, size.ws_row, size.ws_col));
}

std::unique_ptr<Printer> open_printer() {
  return std::make_unique<ChannelPrinter>(platform::open_interpreter_printer());
}

}  // namespace cmd::host
