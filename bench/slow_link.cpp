// The program over a slow link, beside an older build in paired rounds:
//   zurora_slow_link BASE_DIR THIS_DIR BOARD ROUNDS
// Each DIR holds a built zurora and zurora-cmd. A relay holds the master
// side of the program's pseudo-terminal (80x25) and reads it at the link's
// rate, ten bits a byte: it reads a few bytes only once the link has sent
// the last ones, so the program's bytes wait in the kernel's buffer as they
// would on a serial line or behind sshd. What arrives is played on
// libvterm, which shows what the sysop sees and answers the program's
// questions (the cursor position, the device status) as a terminal does,
// once it has shown what came before them.
//
// Figures, from the relay's side (a byte counts once it has crossed the link):
//   - 11 Enters typed 40 ms apart at the first pause of a 260-line log:
//     bytes after the first and seconds until the erase question is
//     complete;
//   - the first page of a view, from the key to the page complete, on
//     TERM=xterm and TERM=screen;
//   - the menu drawn after a view: how late each tick due during the draw
//     reaches the terminal (the first clock text at or past the tick's
//     time), and with X pressed 1 s into the draw, the seconds from X to
//     the exit screen complete;
//   - the most the program was ahead of the link from the Enters to the
//     menu: bytes it had written (/proc/PID/io) that the relay had not
//     read, so in the kernel's buffer.
// Links: 2,400 and 9,600 bit/s, each with the line saying that speed (as
// a serial line's settings do) and with the pseudo-terminal's own 38,400
// (the program is not told, as behind SSH or telnet); and a client that
// answers no question, at 2,400 bit/s not told. SLOW_LINK_ONLY=2400 (or
// 9600) runs only that rate.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double clock_period = 18 * 0.054925494;  // the program's tick, 18 PC timer ticks
constexpr double step_limit = 150;                 // seconds any step may take before the run counts as stuck

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string utf8(uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
  return out;
}

// The local time of day in seconds, of the wall clock now.
double wall_seconds_of_day() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + ts.tv_nsec / 1e9;
}

// " 9:30:05 AM" as seconds of the day; nullopt when it is no clock text.
std::optional<int> clock_seconds(const std::string& text) {
  int h = 0, m = 0, s = 0;
  char half[3] = {};
  if (std::sscanf(text.c_str(), " %d:%d:%d %2s", &h, &m, &s, half) != 4) return std::nullopt;
  const bool pm = std::strcmp(half, "PM") == 0;
  if (h == 12) h = 0;
  return (h + (pm ? 12 : 0)) * 3600 + m * 60 + s;
}

// One run of the program behind a link.
class Link {
 public:
  Link(const std::string& dir, const std::string& board, const char* term, int bits_per_second,
       bool tell_speed, bool answers)
      : rate_(bits_per_second / 10.0), answers_(answers), vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const std::string program = dir + "/zurora";
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(board.c_str()) != 0) _exit(127);
      if (tell_speed) {
        termios t{};
        tcgetattr(0, &t);
        const speed_t speed = bits_per_second == 2400 ? B2400 : B9600;
        cfsetospeed(&t, speed);
        cfsetispeed(&t, speed);
        tcsetattr(0, TCSANOW, &t);
      }
      setenv("TERM", term, 1);
      setenv("ZURORA_PRINTER", "/dev/null", 1);
      unsetenv("COMSPEC");
      unsetenv("ZURORA_CHARSET");
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
    start_ = Clock::now();
    link_free_ = start_;
  }
  ~Link() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    vterm_free(vt_);
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  double now() const { return seconds(Clock::now() - start_); }
  void send(const std::string& keys) {
    [[maybe_unused]] ssize_t w = write(master_, keys.data(), keys.size());
  }

  // Carries bytes over the link until `done` holds after one has arrived,
  // or the output ends (false then, unless `done` holds), or the limit.
  bool run_until(const std::function<bool()>& done, double limit = step_limit) {
    const double until = now() + limit;
    while (now() < until) {
      if (!carry(10)) return done();
      if (done()) return true;
    }
    return false;
  }
  // Carries bytes for `length` seconds.
  void run_for(double length) {
    const double until = now() + length;
    while (now() < until && carry(static_cast<int>(std::min(10.0, (until - now()) * 1000) + 1))) {
    }
  }
  // Carries bytes until none has arrived for `quiet` seconds.
  void settle(double quiet = 0.4) {
    const double until = now() + step_limit;
    while (now() < until && now() - last_arrival < quiet && carry(10)) {
    }
  }

  std::string row(int r) const {
    std::string out;
    for (int c = 0; c < 80; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{r - 1, c}, &cell);
      out += utf8(cell.chars[0] == 0 ? ' ' : cell.chars[0]);
    }
    return out;
  }
  bool shows(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (row(r).find(text) != std::string::npos) return true;
    return false;
  }
  bool menu_complete() const { return row(22).find("┘") != std::string::npos; }

  std::size_t bytes = 0;     // arrived so far
  double last_arrival = 0;   // when the last of them arrived
  std::size_t most_ahead = 0;
  // Every change of the clock text on row 1: when it arrived, and its time of day.
  std::vector<std::pair<double, int>> clock_changes;
  bool ended = false;

 private:
  // Waits up to `wait_ms` for bytes, then takes as many as the link sends
  // in 10 ms, holds them for their time on the link and plays them. False
  // once the output has ended.
  bool carry(int wait_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return true;
    char buffer[256];
    const std::size_t chunk = std::max<std::size_t>(1, static_cast<std::size_t>(rate_ / 100));
    const ssize_t n = read(master_, buffer, std::min(chunk, sizeof buffer));
    if (n <= 0) {
      if (n < 0 && errno == EAGAIN) return true;
      ended = true;
      return false;
    }
    sample_ahead();
    // The link sends one byte after another: these go out once the last
    // ones have.
    link_free_ = std::max(link_free_, Clock::now()) +
                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(n / rate_));
    std::this_thread::sleep_until(link_free_);
    vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
    vterm_screen_flush_damage(screen_);
    bytes += static_cast<std::size_t>(n);
    last_arrival = now();
    // The terminal's answers go back at once, or nowhere from a client
    // that answers nothing.
    char reply[64];
    for (std::size_t r; (r = vterm_output_read(vt_, reply, sizeof reply)) > 0;)
      if (answers_) send(std::string(reply, r));
    const std::string clock = row(1).substr(0, 12);
    if (clock != last_clock_) {
      last_clock_ = clock;
      if (const std::optional<int> t = clock_seconds(clock)) clock_changes.push_back({last_arrival, *t});
    }
    return true;
  }
  void sample_ahead() {
    std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
    for (std::string line; std::getline(io, line);)
      if (line.rfind("wchar:", 0) == 0) {
        const std::size_t written = std::stoul(line.substr(6));
        if (written > bytes) most_ahead = std::max(most_ahead, written - bytes);
      }
  }

  double rate_;  // bytes a second
  bool answers_;
  VTerm* vt_;
  VTermScreen* screen_;
  pid_t pid_ = -1;
  int master_ = -1;
  Clock::time_point start_, link_free_;
  std::string last_clock_;
};

struct Figures {
  double typed_bytes = 0, typed_seconds = 0;     // 11 Enters at the first pause
  double page_bytes = 0, page_seconds = 0;       // first page, xterm
  double screen_bytes = 0, screen_seconds = 0;   // first page, screen
  double tick_late = 0;                          // the latest tick due during the menu's draw
  double x_to_exit = 0;
  double ahead = 0;
  bool ok = false;
};

// How late the ticks due while the menu drew reached the terminal: for
// each, the first clock text at or past its time of day. A text read while
// the clock's cells were half written may mix two times: one later than
// the time it arrived is no clock text the program wrote.
double latest_tick(const Link& link, double key_at, double key_wall, double drawn_at) {
  double latest = 0;
  for (int k = 1; key_at + k * clock_period <= drawn_at; ++k) {
    const double due = key_at + k * clock_period;
    const long wanted = std::lround(key_wall + k * clock_period) % 86400;
    double arrived = -1;
    for (const auto& [at, shown] : link.clock_changes)
      if (at >= key_at && shown >= wanted && shown <= std::lround(key_wall + at - key_at) + 1) {
        arrived = at;
        break;
      }
    if (arrived < 0) return std::nan("");  // never shown
    latest = std::max(latest, arrived - due);
  }
  return latest;
}

// The first page of callers.log (key D) from the key to the page complete.
bool first_page(Link& link, double& page_bytes, double& page_seconds) {
  if (!link.run_until([&] { return link.menu_complete(); })) return false;
  link.settle();
  const std::size_t before = link.bytes;
  const double key_at = link.now();
  link.send("d");
  if (!link.run_until([&] { return link.row(24).find("<ENTER>") != std::string::npos; })) return false;
  link.settle();
  page_bytes = static_cast<double>(link.bytes - before);
  page_seconds = link.last_arrival - key_at;
  return true;
}

struct LinkKind {
  int bits;
  bool tell;     // the line says its speed
  bool answers;  // the client answers the program's questions
};

Figures measure(const std::string& dir, const std::string& board, const LinkKind& l) {
  Figures f;
  {
    Link link(dir, board, "screen", l.bits, l.tell, l.answers);
    if (!first_page(link, f.screen_bytes, f.screen_seconds)) return f;
  }
  Link link(dir, board, "xterm", l.bits, l.tell, l.answers);
  if (!first_page(link, f.page_bytes, f.page_seconds)) return f;

  // Eleven Enters 40 ms apart, as fast as a sysop taps: ten pages typed
  // past, then the question.
  link.most_ahead = 0;  // from here to the menu, the program's own bytes
  std::size_t before = link.bytes;
  double key_at = link.now();
  for (int i = 0; i < 11; ++i) {
    link.send("\r");
    if (i < 10) link.run_for(0.04);
  }
  if (!link.run_until([&] { return link.shows("Do you wish to Erase callers.log"); })) return f;
  link.settle();
  f.typed_bytes = static_cast<double>(link.bytes - before);
  f.typed_seconds = link.last_arrival - key_at;

  // Declined: the menu draws, and the clock ticks meanwhile.
  key_at = link.now();
  double key_wall = wall_seconds_of_day();
  link.send("\r");
  if (!link.run_until([&] { return link.menu_complete(); })) return f;
  const double drawn_at = link.last_arrival;
  link.run_for(3);  // the ticks due during the draw may arrive after it
  link.settle();
  f.tick_late = latest_tick(link, key_at, key_wall, drawn_at);
  f.ahead = static_cast<double>(link.most_ahead);

  // A short view, declined; X pressed 1 s into the menu's draw.
  link.send("c");
  if (!link.run_until([&] { return link.shows("Do you wish to Erase heysysop.log"); })) return f;
  link.settle();
  link.send("\r");
  link.run_for(1.0);
  const double x_at = link.now();
  link.send("x");
  if (!link.run_until([&] {
        return link.row(8).find("= Goodbye, sysop! =") != std::string::npos && link.row(12).find('[') == std::string::npos;
      }))
    return f;
  f.x_to_exit = link.last_arrival - x_at;
  f.ok = true;
  return f;
}

struct Series {
  std::vector<double> values;
  std::string summary(int digits) const {
    if (values.empty()) return "-";
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    char out[96];
    std::snprintf(out, sizeof out, "%.*f / %.*f / %.*f", digits, v.front(), digits, v[v.size() / 2], digits,
                  v.back());
    return out;
  }
};

struct Collected {
  Series typed_bytes, typed_seconds, page_bytes, page_seconds, screen_bytes, screen_seconds, ratio, tick, x,
      ahead;
  void add(const Figures& f) {
    typed_bytes.values.push_back(f.typed_bytes);
    typed_seconds.values.push_back(f.typed_seconds);
    page_bytes.values.push_back(f.page_bytes);
    page_seconds.values.push_back(f.page_seconds);
    screen_bytes.values.push_back(f.screen_bytes);
    screen_seconds.values.push_back(f.screen_seconds);
    ratio.values.push_back(f.screen_bytes / f.page_bytes);
    tick.values.push_back(f.tick_late);
    x.values.push_back(f.x_to_exit);
    ahead.values.push_back(f.ahead);
  }
};

// One figure for each column: base, then this build.
struct Column {
  const char* title;
  const Collected* base;
  const Collected* branch;
};

void row(const char* what, const std::vector<Column>& columns, Series Collected::*figure,
         int digits, const char* goal) {
  std::printf("    %-46s", what);
  for (const Column& c : columns)
    std::printf(" | base %-22s this %-22s", ((*c.base).*figure).summary(digits).c_str(),
                ((*c.branch).*figure).summary(digits).c_str());
  std::printf("%s\n", goal);
}

void table(const char* title, const std::vector<Column>& columns) {
  std::printf("%s\n    %-46s", title, "");
  for (const Column& c : columns) std::printf(" | %-54s", c.title);
  std::printf("\n");
  row("11 Enters 40 ms apart, bytes after them", columns, &Collected::typed_bytes, 0,
      "  (goal at 2,400 not told: at most 3,200)");
  row("11 Enters 40 ms apart, s to the question", columns, &Collected::typed_seconds, 1,
      "  (goal at 2,400 not told: within 15 s)");
  row("first page, xterm, bytes", columns, &Collected::page_bytes, 0, "");
  row("first page, xterm, s", columns, &Collected::page_seconds, 1, "");
  row("first page, screen, bytes", columns, &Collected::screen_bytes, 0, "");
  row("first page, screen, s", columns, &Collected::screen_seconds, 1, "");
  row("first page, screen / xterm bytes", columns, &Collected::ratio, 2, "  (goal: within 1.25)");
  row("latest tick due in the menu's draw, s late", columns, &Collected::tick, 2,
      "  (goal at 2,400 not told: within 2 s)");
  row("X 1 s into the menu's draw, s to exit screen", columns, &Collected::x, 1,
      "  (goal at 2,400 not told: within 3 s)");
  row("most bytes ahead of the link, paging and menu", columns, &Collected::ahead, 0,
      "  (in the kernel's buffer)");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: zurora_slow_link BASE_DIR THIS_DIR BOARD ROUNDS\n");
    return 2;
  }
  const std::string base = argv[1], branch = argv[2], board = argv[3];
  const int rounds = std::atoi(argv[4]);
  {
    // A log of 260 caller lines: eleven pauses, then the question.
    std::ofstream log(board + "/callers.log", std::ios::binary);
    for (int i = 0; i < 260; ++i) {
      char text[96];
      std::snprintf(text, sizeof text, "07-01-1996 %02d:%02d  Rick Jones %-5d Tulsa, OK     2400 bps  %2d min\r\n",
                    10 + i / 60 % 14, i % 60, 100 + i * 7, 1 + i % 59);
      log << text;
    }
  }
  std::vector<int> rates = {2400, 9600};
  if (const char* only = std::getenv("SLOW_LINK_ONLY")) rates.assign(1, std::atoi(only));
  std::printf(
      "%d paired rounds, min / median / max; seconds count until the last byte of a screen crossed "
      "the link\n",
      rounds);
  // Every link of a round, the base and this build one after the other in
  // an order that alternates, so that neither always runs first.
  auto collect = [&](const LinkKind& l, Collected& a, Collected& b) {
    for (int round = 0; round < rounds; ++round) {
      const bool base_first = round % 2 == 0;
      const Figures first = measure(base_first ? base : branch, board, l);
      const Figures second = measure(base_first ? branch : base, board, l);
      const Figures& fa = base_first ? first : second;
      const Figures& fb = base_first ? second : first;
      if (!fa.ok || !fb.ok) {
        std::printf("%d bit/s%s%s: round %d did not finish (base %d, this build %d)\n", l.bits,
                    l.tell ? "" : ", not told", l.answers ? "" : ", silent", round + 1, fa.ok,
                    fb.ok);
        return false;
      }
      a.add(fa);
      b.add(fb);
    }
    return true;
  };
  for (const int bits : rates) {
    Collected told_a, told_b, not_a, not_b;
    if (!collect({bits, true, true}, told_a, told_b) || !collect({bits, false, true}, not_a, not_b))
      return 1;
    char title[64];
    std::snprintf(title, sizeof title, "%d bit/s:", bits);
    table(title, {{"speed told (the line says it, as a serial line's do)", &told_a, &told_b},
                  {"speed not told (the pseudo-terminal's own 38,400)", &not_a, &not_b}});
  }
  Collected silent_a, silent_b;
  if (!collect({rates.front(), false, false}, silent_a, silent_b)) return 1;
  char silent[96];
  std::snprintf(silent, sizeof silent,
                "%d bit/s, a client that answers no question:", rates.front());
  table(silent, {{"speed not told, nothing answered", &silent_a, &silent_b}});
  return 0;
}
