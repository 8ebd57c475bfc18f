// Measures the built program as a sysop's terminal meets it:
//   zurora_probe idle ZURORA BOARD SECONDS   CPU, wake-ups and bytes while idle at the menu
//   zurora_probe latency ZURORA BOARD COUNT  time from a menu key to its first output
//   zurora_probe run ZURORA BOARD KEYS       time, peak memory and status of a redirected run
//   zurora_probe bytes                       bytes per menu draw, return to the menu, clock
//                                            tick and log page in each terminal profile (and
//                                            xterm's where the terminal has 16 colours)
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
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/failure.h"
#include "console/screen.h"
#include "menu/clock.h"
#include "menu/command_loop.h"
#include "menu/menu.h"
#include "posix/terminfo_profile.h"
#include "program/program.h"
#include "terminal/renderer.h"
#include "terminal/terminal_codes.h"
#include "terminal/terminal_profile.h"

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
  std::size_t asked_upto = 0;  // the status questions before it are answered
  std::size_t palette_upto = 0;  // and the palette questions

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
  // Reads for `seconds`, answering the cursor position, device status and
  // palette questions as a terminal does, VTE's way (ZURORA_BENCH_SILENT=1:
  // none of them).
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
      // The questions stay in the output: they are bytes the terminal is sent.
      if (asked_upto > output.size()) asked_upto = 0;
      const std::string palette = "\x1b]4;9;?\x1b\\";
      if (palette_upto > output.size()) palette_upto = 0;
      for (std::size_t at; (at = output.find(palette, palette_upto)) != std::string::npos;) {
        palette_upto = at + palette.size();
        const std::string colour = "\x1b]4;9;rgb:ffff/5555/5555\x1b\\";
        if (std::getenv("ZURORA_BENCH_SILENT") == nullptr) [[maybe_unused]]
          ssize_t w = write(master, colour.data(), colour.size());
      }
      for (std::size_t at; (at = output.find("\x1b[5n", asked_upto)) != std::string::npos;) {
        asked_upto = at + 4;
        if (std::getenv("ZURORA_BENCH_SILENT") == nullptr) [[maybe_unused]]
          ssize_t w = write(master, "\x1b[0n", 4);
      }
    }
  }
  bool wait_for(const std::string& text, double limit) {
    const auto start = Clock::now();
    while (seconds_since(start) < limit) {
      // As the terminal shows it: a status question may come inside the text.
      std::string shown = output;
      for (std::size_t at; (at = shown.find("\x1b[5n")) != std::string::npos;) shown.erase(at, 4);
      if (shown.find(text) != std::string::npos) return true;
      pump(0.01);
    }
    return false;
  }
  void send(const std::string& keys) {
    [[maybe_unused]] ssize_t w = write(master, keys.data(), keys.size());
  }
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
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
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
  std::printf(
      "idle at the menu for %.0f s: %.2f %% of one core, %.1f wake-ups a second, %.1f bytes per "
      "clock tick\n",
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
  std::printf("%.3f %ld %d\n", seconds_since(start), usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}

// Where an eight-colour entry's terminal says it has sixteen: never, before
// the first frame, or just after it, as a local terminal does.
enum class Palette { entry, answered_first, answered_after };

// The program on a display that renders every frame for one terminal
// profile and counts the bytes, with keys and clock ticks from a script: at
// every wait for a key the bytes since the last one are booked under what
// the script did before it.
class CountingDisplay : public console::Display {
 public:
  CountingDisplay(const terminal::TerminalProfile& profile, Palette palette)
      : renderer(profile), palette_(palette) {
    bytes = renderer.start().size();
    if (palette == Palette::answered_first) renderer.use_sixteen_colours();
  }
  void present(const console::Screen& screen, console::Damage& damage) override {
    std::string out = renderer.render(screen, damage);
    if (palette_ == Palette::answered_after && renderer.use_sixteen_colours()) {
      console::Damage none;
      out += renderer.render(screen, none);
    }
    if (dump) std::fwrite(out.data(), 1, out.size(), dump);
    bytes += out.size();
  }
  std::FILE* dump = nullptr;
  void write_stream(std::string_view) override {}
  void bell() override { bytes += renderer.bell().size(); }
  void release(const console::Screen& screen) override { bytes += renderer.release(screen).size(); }
  std::optional<console::Position> reclaim(std::deque<console::Key>&,
                                           console::Aftermath aftermath) override {
    // As the terminal display does it: the bundled "cls" needs no query,
    // and leaves what the renderer knows.
    const bool known = aftermath == console::Aftermath::known_clear;
    if (!known) bytes += renderer.cursor_query().size();
    bytes += renderer.start().size();
    if (known) renderer.assume_bundled_clear();
    return std::nullopt;
  }
  terminal::Renderer renderer;
  std::size_t bytes = 0;

 private:
  Palette palette_;
};

// What the bundled interpreter's CLS sends.
class CountingInterpreter : public console::Interpreter {
 public:
  CountingInterpreter(CountingDisplay& display, const terminal::TerminalProfile& profile)
      : display_(display), profile_(profile) {}
  console::RunOutcome run(std::string_view command_line, bool) override {
    if (command_line == "cls")
      display_.bytes += terminal::clear_screen_bytes(profile_, 25, 80).size();
    console::RunOutcome outcome;
    outcome.bundled = true;
    return outcome;
  }

 private:
  CountingDisplay& display_;
  const terminal::TerminalProfile& profile_;
};

class NoPrinter : public console::PrinterDevice {
 public:
  void open() override {}
  void write_byte(std::uint8_t) override {}
};

class StillClocks : public console::Clocks {
 public:
  console::Nanos monotonic() override { return now; }
  console::WallTime wall() override {
    const std::int64_t seconds = 9 * 3600 + 30 * 60 + 40 + now.count() / 1'000'000'000;
    console::WallTime t;
    t.year = 1996;
    t.month = 7;
    t.day = 4;
    t.hour = static_cast<int>(seconds / 3600 % 24);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    t.nanos = now.count() % 1'000'000'000;
    return t;
  }
  console::Nanos now{0};
};

// The floor of the bytes that show some cells, in row order: each one's
// glyph bytes, the shortest colour change (5 bytes, CSI 3n m) wherever the
// colours change between two of them, and the shortest move (4 bytes)
// wherever two are not side by side (and to the first, when `move_first`).
template <class Counts>
std::size_t floor_bytes(const console::Screen& screen, const terminal::TerminalCodes& codes,
                        Counts counts, bool move_first = false) {
  std::size_t bytes = 0;
  std::optional<console::Cell> last;
  int last_row = 0, last_column = 0;
  for (int r = 1; r <= console::screen_rows; ++r)
    for (int c = 1; c <= console::screen_columns; ++c) {
      const console::Cell& cell = screen.at(r, c);
      if (!counts(r, c, cell)) continue;
      bytes += codes.glyph(cell.ch).size();
      if (last && (last->fg != cell.fg || last->bg != cell.bg || last->blink != cell.blink))
        bytes += 5;
      if ((last || move_first) && !(r == last_row && c == last_column + 1)) bytes += 4;
      last = cell;
      last_row = r;
      last_column = c;
    }
  return bytes;
}

// The glyph bytes of a page's text: each row up to its last cell that is
// not blank on black.
std::size_t text_bytes(const console::Screen& screen, const terminal::TerminalCodes& codes,
                       int first_row, int last_row) {
  std::size_t bytes = 0;
  for (int r = first_row; r <= last_row; ++r) {
    int end = console::screen_columns;
    while (end > 0 && (screen.at(r, end).ch == ' ' && screen.at(r, end).bg == 0)) --end;
    for (int c = 1; c <= end; ++c) bytes += codes.glyph(screen.at(r, c).ch).size();
  }
  return bytes;
}

bool blank_on_black(const console::Cell& cell) {
  return (cell.ch == ' ' || cell.ch == 0) && cell.bg == 0;
}

struct Figures {
  std::size_t menu = 0, menu_floor = 0;
  std::size_t view = 0;
  std::vector<std::size_t> pages;
  std::size_t page_floor = 0;
  std::size_t back = 0, back_floor = 0;
  std::vector<std::size_t> ticks;        // every tick at the menu but the first
  std::vector<std::size_t> tick_floors;  // their floors (0: the clock's text did not change)
  std::size_t first_tick = 0;            // the first tick after the menu was drawn
};

// Keys and time for one run: the menu stays up for a minute of clock
// ticks, then key D shows a log of three and a half pages, each page is
// answered with Enter, the erase question is declined, and the menu comes
// back.
class ScriptKeyboard : public console::Keyboard {
 public:
  ScriptKeyboard(CountingDisplay& display, StillClocks& clocks, console::Console& console,
                 const terminal::TerminalCodes& codes, Figures& figures)
      : display_(display), clocks_(clocks), console_(console), codes_(codes), figures_(figures) {}
  void wait(std::deque<console::Key>& queue, std::optional<console::Nanos> until) override {
    if (until && *until <= clocks_.now) return;  // a look, not a wait
    const std::size_t spent = display_.bytes - booked_;
    booked_ = display_.bytes;
    const console::Screen& screen = console_.screen();
    ++step_;
    if (std::getenv("PROBE_TRACE"))
      std::fprintf(stderr, "step %d: %zu bytes, row 24: %s\n", step_, spent,
                   screen.row_text(24).c_str());
    if (step_ == 1) {
      figures_.menu = spent;
      figures_.menu_floor = floor_bytes(
          screen, codes_, [](int, int, const console::Cell& c) { return !blank_on_black(c); });
    } else if (step_ == 2) {
      figures_.first_tick = spent;
    } else if (step_ <= 61) {
      figures_.ticks.push_back(spent);
      figures_.tick_floors.push_back(floor_bytes(
          screen, codes_,
          [&](int r, int c, const console::Cell& cell) { return !(before_.at(r, c) == cell); },
          true));
    } else if (step_ == 62) {
      figures_.view = spent;
    } else if (step_ <= 64) {
      figures_.pages.push_back(spent);
      figures_.page_floor = text_bytes(screen, codes_, 2, 24);
    } else if (step_ == 66) {
      figures_.back = spent;
      figures_.back_floor = figures_.menu_floor;
      throw console::InputEnded{};
    }
    before_ = screen;
    if (step_ <= 60) {
      clocks_.now = *until;  // a tick comes due at the menu
    } else if (step_ == 61) {
      queue.push_back(console::Key::character('d'));
    } else {
      queue.push_back(console::Key::character('\r'));
    }
  }

 private:
  CountingDisplay& display_;
  StillClocks& clocks_;
  console::Console& console_;
  const terminal::TerminalCodes& codes_;
  Figures& figures_;
  std::size_t booked_ = 0;
  int step_ = 0;
  console::Screen before_;
};

Figures measure(const terminal::TerminalProfile& profile, Palette palette) {
  Figures figures;
  CountingDisplay display(profile, palette);
  if (const char* path = std::getenv("PROBE_DUMP"))
    display.dump = std::fopen((std::string(path) + "." + profile.name +
                               (palette == Palette::entry            ? ""
                                : palette == Palette::answered_first ? ".16-before"
                                                                     : ".16-after"))
                                  .c_str(),
                              "wb");
  StillClocks clocks;
  const terminal::TerminalCodes codes(profile);
  CountingInterpreter interpreter(display, profile);
  NoPrinter printer;
  std::unique_ptr<ScriptKeyboard> keys;
  // The keyboard needs the console and the console the keyboard.
  class Forward : public console::Keyboard {
   public:
    void wait(std::deque<console::Key>& q, std::optional<console::Nanos> until) override {
      to->wait(q, until);
    }
    console::Keyboard* to = nullptr;
  } forward;
  console::Console console(display, forward, clocks);
  keys = std::make_unique<ScriptKeyboard>(display, clocks, console, codes, figures);
  forward.to = keys.get();
  program::Program program(console, interpreter, printer);
  menu::run(program);
  return figures;
}

std::string median_of(std::vector<std::size_t> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return "-";
  return std::to_string(v.front()) + " / " + std::to_string(v[v.size() / 2]) + " / " +
         std::to_string(v.back());
}

int bytes() {
  // A log of caller lines such as a board writes, three and a half pages.
  char board[] = "/tmp/zurora-probe-XXXXXX";
  if (!mkdtemp(board)) return std::puts("no scratch directory"), 1;
  const std::string log = std::string(board) + "/callers.log";
  {
    std::ofstream out(log, std::ios::binary);
    for (int i = 0; i < 22 * 3 + 11; ++i) {
      char line[80];
      std::snprintf(line, sizeof line,
                    "07-01-1996 %02d:%02d  Rick Jones %-5d Tulsa, OK     2400 bps  %2d min\r\n",
                    10 + i / 60, i % 60, 100 + i * 7, 1 + i % 59);
      out << line;
    }
  }
  char previous[4096];
  if (!getcwd(previous, sizeof previous) || chdir(board) != 0)
    return std::puts("cannot enter the board"), 1;

  struct Row {
    const char* name;
    std::optional<terminal::TerminalProfile> profile;
    Palette palette = Palette::entry;
  };
  using terminal::Charset;
  std::vector<Row> rows;
  rows.push_back({"ANSI-BBS, CP437", terminal::ansi_bbs_profile(Charset::cp437)});
  for (const char* term : {"xterm", "xterm-256color", "tmux-256color", "screen", "linux"})
    rows.push_back({term, platform::terminfo_profile(term, Charset::utf8)});
  // The xterm entry's eight colours on a terminal that says it has sixteen.
  rows.push_back({"xterm, 16 said before", platform::terminfo_profile("xterm", Charset::utf8),
                  Palette::answered_first});
  rows.push_back({"xterm, 16 said after", platform::terminfo_profile("xterm", Charset::utf8),
                  Palette::answered_after});
  rows.push_back({"unknown TERM (conservative)", terminal::conservative_profile(Charset::utf8)});

  std::printf(
      "bytes sent per screen (min / median / max where repeated), beside the floor: the glyph "
      "bytes\n"
      "of the cells that are not a blank on black, 5 per colour change and 4 per move between two\n"
      "cells that are not side by side, in row order (a tick's floor counts a move to its first\n"
      "cell too); a page beside its text, the glyph bytes of its rows to their last character.\n"
      "A steady tick is one of a minute at the menu after the first; a tick whose clock text did\n"
      "not change (two ticks in one second) sends 0 bytes and is counted apart. \"16 said\": "
      "xterm's\n"
      "entry on a terminal that answers the palette question before the first frame, or just\n"
      "after it as a local one does (the menu's bright glyphs then go twice)\n");
  for (const Row& row : rows) {
    if (!row.profile) {
      std::printf("%s: no terminfo entry here\n", row.name);
      continue;
    }
    const Figures f = measure(*row.profile, row.palette);
    std::vector<std::size_t> changed, floors;
    for (std::size_t i = 0; i < f.ticks.size(); ++i)
      if (f.tick_floors[i] > 0) {
        changed.push_back(f.ticks[i]);
        floors.push_back(f.tick_floors[i]);
      }
    std::printf(
        "%-28s menu draw %zu (floor %zu, %.2fx); return to the menu after a view %zu (floor %zu, "
        "%.2fx)\n"
        "%-28s steady clock tick %s (floor %s), %zu of %zu ticks changed nothing and sent 0;\n"
        "%-28s first tick after a draw %zu; page %s (text %zu, %.2fx)\n",
        row.name, f.menu, f.menu_floor, double(f.menu) / f.menu_floor, f.back, f.back_floor,
        double(f.back) / f.back_floor, "", median_of(changed).c_str(), median_of(floors).c_str(),
        f.ticks.size() - changed.size(), f.ticks.size(), "", f.first_tick,
        median_of(f.pages).c_str(), f.page_floor,
        double(std::max(f.pages[0], f.pages[1])) / f.page_floor);
  }
  std::filesystem::remove_all(board);
  if (chdir(previous) != 0) return 1;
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
