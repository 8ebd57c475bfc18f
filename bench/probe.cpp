// Measures the built program as a sysop's terminal meets it:
//   zurora_probe idle ZURORA BOARD SECONDS   CPU, wake-ups and bytes while idle at the menu
//   zurora_probe latency ZURORA BOARD COUNT  time from a menu key to its first output
//   zurora_probe run ZURORA BOARD KEYS       time, peak memory and status of a redirected run
//   zurora_probe bytes                       bytes per menu draw, clock tick and log page
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "menu/clock.h"
#include "menu/menu.h"
#include "platform/renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The program on the slave side of a pseudo-terminal of 80x25.
struct PtyChild {
  pid_t pid = -1;
  int master = -1;
  std::string output;

  PtyChild(const char* program, const char* board) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      if (chdir(board) != 0) _exit(127);
      setenv("TERM", "xterm", 1);
      setenv("ZURORA_PRINTER", "/dev/null", 1);
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~PtyChild() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    close(master);
  }
  // Reads for `seconds`, answering the cursor position query as a terminal does.
  void pump(double seconds) {
    const auto start = Clock::now();
    while (seconds_since(start) < seconds) {
      pollfd p{master, POLLIN, 0};
      const int left = static_cast<int>((seconds - seconds_since(start)) * 1000) + 1;
      if (poll(&p, 1, left) <= 0) continue;
      char buffer[65536];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return;
      output.append(buffer, static_cast<std::size_t>(n));
      if (output.find("\x1b[6n") != std::string::npos) {
        output.replace(output.find("\x1b[6n"), 4, "");
        [[maybe_unused]] ssize_t w = write(master, "\x1b[1;1R", 6);
      }
    }
  }
  bool wait_for(const std::string& text, double limit) {
    const auto start = Clock::now();
    while (seconds_since(start) < limit) {
      if (output.find(text) != std::string::npos) return true;
      pump(0.01);
    }
    return false;
  }
  void send(const std::string& keys) { [[maybe_unused]] ssize_t w = write(master, keys.data(), keys.size()); }
};

struct ProcessTimes {
  double cpu_seconds = 0;
  long switches = 0;
};

ProcessTimes process_times(pid_t pid) {
  ProcessTimes t;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(content.substr(content.rfind(')') + 2));
  std::vector<std::string> f;
  for (std::string s; fields >> s;) f.push_back(s);
  // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
  if (f.size() > 13) t.cpu_seconds = (std::stod(f[11]) + std::stod(f[12])) / sysconf(_SC_CLK_TCK);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      t.switches += std::stol(line.substr(line.find(':') + 1));
  return t;
}

int idle(const char* program, const char* board, double seconds) {
  PtyChild child(program, board);
  if (!child.wait_for("MAILERS LOG", 5)) return std::puts("the menu did not appear"), 1;
  child.pump(1.0);
  const ProcessTimes before = process_times(child.pid);
  const std::size_t bytes_before = child.output.size();
  child.pump(seconds);
  const ProcessTimes after = process_times(child.pid);
  const double cpu = (after.cpu_seconds - before.cpu_seconds) / seconds * 100;
  const double wakeups = (after.switches - before.switches) / seconds;
  const double ticks = seconds / (18 / 18.2065);
  std::printf("idle at the menu for %.0f s: %.2f %% of one core, %.1f wake-ups a second, %.1f bytes per clock tick\n",
              seconds, cpu, wakeups, (child.output.size() - bytes_before) / ticks);
  return 0;
}

int latency(const char* program, const char* board, int count) {
  PtyChild child(program, board);
  if (!child.wait_for("MAILERS LOG", 5)) return std::puts("the menu did not appear"), 1;
  std::vector<double> samples;
  for (int i = 0; i < count; ++i) {
    child.pump(0.05);
    child.output.clear();
    const auto sent = Clock::now();
    child.send("c");
    while (child.output.empty() && seconds_since(sent) < 2) {
      pollfd p{child.master, POLLIN, 0};
      if (poll(&p, 1, 2000) > 0) {
        char buffer[4096];
        const ssize_t n = read(child.master, buffer, sizeof buffer);
        if (n > 0) child.output.append(buffer, static_cast<std::size_t>(n));
      }
    }
    samples.push_back(seconds_since(sent) * 1000);
    if (!child.wait_for("Erase heysysop.log", 5)) return std::puts("the view did not appear"), 1;
    child.output.clear();
    child.send("\r");
    if (!child.wait_for("MAILERS LOG", 5)) return std::puts("the menu did not come back"), 1;
  }
  std::sort(samples.begin(), samples.end());
  std::printf("menu key to first output, %d presses: median %.3f ms, max %.3f ms\n", count,
              samples[samples.size() / 2], samples.back());
  return 0;
}

int run(const char* program, const char* board, const char* keys) {
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(board) != 0) _exit(127);
    const int in = open(keys, O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  // seconds, peak memory in kB, exit status
  std::printf("%.3f %ld %d\n", seconds_since(start), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}

// A display that renders every frame and counts the bytes.
class CountingDisplay : public console::Display {
 public:
  bool is_stream() const override { return false; }
  void present(const console::Screen& screen, console::Damage& damage) override {
    last = renderer.render(screen, damage);
    bytes += last.size();
  }
  std::string last;
  void write_stream(std::string_view) override {}
  void bell() override { ++bytes; }
  void release(const console::Screen&) override {}
  std::optional<console::Position> reclaim(std::deque<console::Key>&) override { return std::nullopt; }
  platform::Renderer renderer;
  std::size_t bytes = 0;
};

class NoKeys : public console::Keyboard {
 public:
  bool is_stream() const override { return false; }
  void wait(std::deque<console::Key>&, std::optional<console::Nanos>) override {}
};

class StillClocks : public console::Clocks {
 public:
  console::Nanos monotonic() override { return now; }
  console::WallTime wall() override {
    console::WallTime t;
    t.hour = 9;
    t.minute = 30;
    t.second = static_cast<int>(now.count() / 1'000'000'000 % 60);
    t.nanos = now.count() % 1'000'000'000;
    return t;
  }
  console::Nanos now{0};
};

// The least a terminal must be sent: each non-blank glyph (its UTF-8 bytes)
// and one colour change (one SGR sequence) per run of one colour among them.
std::pair<std::size_t, std::size_t> minimum(const console::Screen& screen, int first_row, int last_row) {
  std::size_t glyph_bytes = 0, runs = 0;
  std::optional<console::Cell> pen;
  platform::Renderer renderer;
  for (int r = first_row; r <= last_row; ++r)
    for (int c = 1; c <= console::screen_columns; ++c) {
      const console::Cell& cell = screen.at(r, c);
      const bool blank = cell.ch == ' ' && cell.bg == 0;
      if (blank) continue;
      std::string g;
      renderer.append_glyph(g, cell.ch);
      glyph_bytes += g.size();
      if (!pen || pen->fg != cell.fg || pen->bg != cell.bg || pen->blink != cell.blink) ++runs;
      pen = cell;
    }
  return {glyph_bytes, runs};
}

int bytes() {
  CountingDisplay display;
  NoKeys keys;
  StillClocks clocks;
  console::Console console(display, keys, clocks);
  console.set_tick_handler([&console] { menu::deliver_tick(console); });

  display.bytes = display.renderer.start().size();
  menu::draw_menu(console);
  console.flush();
  auto [glyphs, runs] = minimum(console.screen(), 1, 25);
  std::printf("menu draw on a fresh terminal: %zu bytes; minimum %zu glyph bytes + %zu colour runs\n",
              display.bytes, glyphs, runs);

  display.bytes = 0;
  console.set_color(7, 0);
  console.clear_screen();
  menu::draw_menu(console);
  console.flush();
  std::printf("menu redraw over the menu (return to menu): %zu bytes\n", display.bytes);

  display.bytes = 0;
  clocks.now += console::clock_period;
  console.between_steps();
  std::printf("clock tick: %zu bytes; minimum %d glyph bytes + 1 colour run (2 digits change)\n", display.bytes, 2);

  // A log page: 22 lines of 64 characters scrolling in, then the pause prompt.
  console.set_color(7, 0);
  console.clear_screen();
  console.flush();
  display.bytes = 0;
  const std::string line = "07-01-1996 10:09  Rick Jones       Tulsa, OK     2400 bps  26 min";
  console.locate(24, 1);
  for (int i = 0; i < 22; ++i) {
    console.set_color(3);
    console.put_line(line);
  }
  console.set_color(14, 0);
  console.put_text("<ENTER> ");
  console.flush();
  auto [page_glyphs, page_runs] = minimum(console.screen(), 2, 24);
  if (std::getenv("PROBE_DUMP")) std::fwrite(display.last.data(), 1, display.last.size(), stderr);
  std::printf("log page of 22 lines of %zu characters: %zu bytes; minimum %zu glyph bytes + %zu colour runs\n",
              line.size(), display.bytes, page_glyphs, page_runs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  // The program is started from inside the board directory.
  char program[4096];
  if (argc > 2 && realpath(argv[2], program)) argv[2] = program;
  if (command == "idle" && argc == 5) return idle(argv[2], argv[3], std::atof(argv[4]));
  if (command == "latency" && argc == 5) return latency(argv[2], argv[3], std::atoi(argv[4]));
  if (command == "run" && argc == 5) return run(argv[2], argv[3], argv[4]);
  if (command == "bytes") return bytes();
  std::fprintf(stderr, "usage: zurora_probe idle|latency|run|bytes ...\n");
  return 2;
}
