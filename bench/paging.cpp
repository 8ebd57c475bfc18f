// Times paging a large log as a sysop meets it, beside its peers in the
// same run, in paired rounds:
//   zurora_paging ZURORA BOARD ROUNDS
// BOARD holds the log as qvpurged.usr (menu key A). Each round times, one
// right after the other:
//   - on a pseudo-terminal of 80x25 (TERM=xterm-256color) read as fast as
//     it can be read: `cat` of the log; zurora with Enter sent as fast as
//     the terminal takes it; zurora with Enter sent after each "<ENTER> "
//     appears; `less` with a key sent after each of its prompts appears;
//   - with output into a pipe read as fast as it can be: `cat` of the log;
//     zurora with its keys redirected from a file.
// Each time runs from the start of the program to the erase question (the
// end of the log): for cat its end, for less its prompt at the end.
// Reports min / median / max of each time and of the ratios of a round,
// and zurora's peak memory.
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
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

constexpr std::size_t read_size = 1 << 16;
constexpr const char* term = "xterm-256color";
constexpr const char* zurora_menu = "MAILERS LOG";
constexpr const char* zurora_end = "Erase Qvpurged.usr";
// The prompt (the cursor shape may come before its last blank).
constexpr const char* zurora_prompt = "<ENTER>";
// less's prompts: a marker on every page and another at the end of the file.
constexpr const char* less_prompt_option = "-Ps?e[[LESS-END]]:[[LESS-MORE]].";
constexpr const char* less_more = "[[LESS-MORE]]";
constexpr const char* less_end = "[[LESS-END]]";

struct Result {
  double seconds = 0;
  std::size_t bytes = 0;  // read from the terminal or the pipe
  long peak_kb = 0;
  bool ok = false;
};

// Counts the occurrences of a marker in a stream that arrives in pieces.
class Marker {
 public:
  explicit Marker(std::string text) : text_(std::move(text)) {}
  int feed(const char* data, std::size_t size) {
    const std::string_view piece(data, size);
    int found = 0;
    // Those that begin in the tail of the last piece and end in this one ...
    std::string seam = tail_;
    seam.append(piece.substr(0, text_.size() - 1));
    for (std::size_t at = seam.find(text_); at != std::string::npos && at < tail_.size(); at = seam.find(text_, at + 1))
      ++found;
    // ... and those within this piece.
    for (std::size_t at = piece.find(text_); at != std::string_view::npos; at = piece.find(text_, at + 1)) ++found;
    const std::size_t keep = text_.size() - 1;
    if (size >= keep) {
      tail_.assign(piece.substr(size - keep));
    } else {
      tail_.append(piece);
      if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
    }
    return found;
  }

 private:
  std::string text_;
  std::string tail_;
};

// A program on the slave side of a pseudo-terminal of 80x25.
struct Pty {
  pid_t pid = -1;
  int master = -1;
  Clock::time_point start;

  explicit Pty(const std::vector<std::string>& argv, const char* directory) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    start = Clock::now();
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      if (chdir(directory) != 0) _exit(127);
      setenv("TERM", term, 1);
      unsetenv("LESS");
      setenv("ZURORA_PRINTER", "/dev/null", 1);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Pty() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(master);
  }
  // Waits for the child; its peak memory in kB.
  long reap() {
    int status = 0;
    rusage usage{};
    kill(pid, SIGTERM);
    wait4(pid, &status, 0, &usage);
    pid = -1;
    return usage.ru_maxrss;
  }
};

// The output as a terminal shows it, for finding the prompts in: without
// the status questions, which may come between any two pieces of it.
class WithoutQuestions {
 public:
  std::string_view feed(const char* data, std::size_t size) {
    text_ = held_;
    text_.append(data, size);
    held_.clear();
    for (std::size_t at; (at = text_.find(question)) != std::string::npos;)
      text_.erase(at, question.size());
    // What may be the beginning of one waits for the next piece.
    for (std::size_t k = std::min(question.size() - 1, text_.size()); k > 0; --k)
      if (text_.compare(text_.size() - k, k, question, 0, k) == 0) {
        held_ = text_.substr(text_.size() - k);
        text_.resize(text_.size() - k);
        break;
      }
    return text_;
  }

 private:
  static inline const std::string question = "\x1b[5n";
  std::string text_, held_;
};

// What the reader does with the output and when it sends keys.
struct Policy {
  std::string ready;          // keys go out once this has appeared (the terminal is raw then)
  std::string first_keys;
  std::string prompt;         // after each appears, `answer` is sent ...
  std::string answer;
  std::size_t flood = 0;      // ... or this many `answer`s as fast as the terminal takes them
  std::string end;            // the run is over when this appears (empty: at the end of output)
  std::string quit;           // sent at the end
};

Result run_on_pty(const std::vector<std::string>& argv, const char* directory, const Policy& policy) {
  Pty pty(argv, directory);
  std::string to_send;
  bool ready = policy.ready.empty();
  if (ready) to_send = policy.first_keys;
  std::size_t flooded = 0;
  Marker menu(policy.ready.empty() ? std::string("\x01\x02") : policy.ready);
  Marker prompt(policy.prompt.empty() ? std::string("\x01\x02") : policy.prompt);
  Marker end(policy.end.empty() ? std::string("\x01\x02") : policy.end);
  Marker query("\x1b[6n");
  // A terminal answers its device status question once it has shown what
  // came before; ZURORA_BENCH_SILENT=1 reads as one that answers nothing.
  Marker status("\x1b[5n");
  WithoutQuestions without_questions;
  const bool answers = std::getenv("ZURORA_BENCH_SILENT") == nullptr;
  std::vector<char> buffer(read_size);
  Result result;
  for (;;) {
    if (ready && policy.flood > 0 && to_send.size() < 64 && flooded < policy.flood) {
      const std::size_t n = std::min<std::size_t>(policy.flood - flooded, 256);
      for (std::size_t i = 0; i < n; ++i) to_send += policy.answer;
      flooded += n;
    }
    pollfd p{pty.master, static_cast<short>(POLLIN | (to_send.empty() ? 0 : POLLOUT)), 0};
    if (poll(&p, 1, 10000) <= 0) return result;  // stuck
    if (p.revents & POLLOUT) {
      const ssize_t w = write(pty.master, to_send.data(), to_send.size());
      if (w > 0) to_send.erase(0, static_cast<std::size_t>(w));
    }
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    const ssize_t n = read(pty.master, buffer.data(), buffer.size());
    if (n <= 0) {
      if (n < 0 && errno == EAGAIN) continue;
      // The end of the output (EIO once the slave side is closed).
      result.seconds = seconds_since(pty.start);
      result.ok = policy.end.empty();
      result.peak_kb = pty.reap();
      return result;
    }
    const std::size_t got = static_cast<std::size_t>(n);
    result.bytes += got;
    const std::string_view shown = without_questions.feed(buffer.data(), got);
    if (!ready && menu.feed(shown.data(), shown.size()) > 0) {
      ready = true;
      to_send += policy.first_keys;
    }
    // The program asks where the cursor is after the interpreter's run.
    if (query.feed(buffer.data(), got) > 0) to_send.insert(0, "\x1b[1;1R");
    if (answers)
      for (int i = status.feed(buffer.data(), got); i > 0; --i) to_send.insert(0, "\x1b[0n");
    if (!policy.prompt.empty())
      for (int i = prompt.feed(shown.data(), shown.size()); i > 0; --i) to_send += policy.answer;
    if (!policy.end.empty() && end.feed(shown.data(), shown.size()) > 0) {
      result.seconds = seconds_since(pty.start);
      result.ok = true;
      if (!policy.quit.empty()) [[maybe_unused]] ssize_t w = write(pty.master, policy.quit.data(), policy.quit.size());
      result.peak_kb = pty.reap();
      return result;
    }
  }
}

// A program with standard input from `input` (or /dev/null) and standard
// output into a pipe that is read as fast as it can be.
Result run_into_pipe(const std::vector<std::string>& argv, const char* directory, const char* input) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory) != 0) _exit(127);
    const int in = open(input, O_RDONLY);
    dup2(in, 0);
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  std::vector<char> buffer(read_size);
  std::size_t bytes = 0;
  for (ssize_t n; (n = read(fds[0], buffer.data(), buffer.size())) > 0;) bytes += static_cast<std::size_t>(n);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Result result;
  result.seconds = seconds_since(start);
  result.bytes = bytes;
  result.peak_kb = usage.ru_maxrss;
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

std::string which(const char* name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= all.size();) {
    std::size_t next = all.find(':', at);
    if (next == std::string::npos) next = all.size();
    const std::string candidate = all.substr(at, next - at) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = next + 1;
  }
  return {};
}

struct Series {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  std::string summary(const char* unit, int digits) const {
    if (values.empty()) return "-";
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    char out[128];
    std::snprintf(out, sizeof out, "%.*f / %.*f / %.*f%s", digits, v.front(), digits, v[v.size() / 2], digits,
                  v.back(), unit);
    return out;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zurora_paging ZURORA BOARD ROUNDS\n");
    return 2;
  }
  char program[4096], board[4096];
  if (!realpath(argv[1], program) || !realpath(argv[2], board)) return std::puts("no such program or board"), 2;
  const int rounds = std::atoi(argv[3]);
  const std::string log = std::string(board) + "/qvpurged.usr";
  std::size_t lines = 0;
  {
    std::ifstream in(log, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
      lines += static_cast<std::size_t>(std::count(chunk.data(), chunk.data() + in.gcount(), '\n'));
  }
  const std::string keys_path = std::string(board) + "/../paging-keys";
  {
    // A, an Enter for each pause, Enter to decline the erase, X.
    std::ofstream keys(keys_path, std::ios::binary);
    keys << 'a' << std::string(lines / 22, '\r') << '\r' << 'x';
  }
  const std::string cat = which("cat");
  const std::string less = which("less");

  Policy flood{zurora_menu, "a", "", "\r", lines / 22, zurora_end, "\rx"};
  Policy by_prompt{zurora_menu, "a", zurora_prompt, "\r", 0, zurora_end, "\rx"};
  Policy less_pages{"", "", less_more, " ", 0, less_end, "q"};
  Policy to_the_end{};

  Series cat_pty, fast, prompted, less_t, cat_pipe, pipe, r_fast, r_prompted, r_pipe;
  long peak_pty = 0, peak_pipe = 0;
  Result last_cat, last_fast, last_prompted, last_less, last_pipe;
  for (int round = 0; round < rounds; ++round) {
    const Result c = run_on_pty({cat, log}, board, to_the_end);
    const Result f = run_on_pty({program}, board, flood);
    const Result p = run_on_pty({program}, board, by_prompt);
    const Result l = less.empty() ? Result{} : run_on_pty({less, less_prompt_option, log}, board, less_pages);
    const Result cp = run_into_pipe({cat, log}, board, "/dev/null");
    const Result zp = run_into_pipe({program}, board, keys_path.c_str());
    if (!c.ok || !f.ok || !p.ok || !cp.ok || !zp.ok || (!less.empty() && !l.ok)) {
      std::printf("round %d did not finish: cat %d, fast %d, by prompt %d, less %d, cat pipe %d, pipe %d\n",
                  round + 1, c.ok, f.ok, p.ok, l.ok, cp.ok, zp.ok);
      return 1;
    }
    cat_pty.add(c.seconds);
    fast.add(f.seconds);
    prompted.add(p.seconds);
    cat_pipe.add(cp.seconds);
    pipe.add(zp.seconds);
    r_fast.add(f.seconds / c.seconds);
    r_pipe.add(zp.seconds / cp.seconds);
    if (!less.empty()) {
      less_t.add(l.seconds);
      r_prompted.add(p.seconds / l.seconds);
    }
    last_cat = c;
    last_fast = f;
    last_prompted = p;
    last_less = l;
    last_pipe = zp;
    peak_pty = std::max(peak_pty, f.peak_kb);
    peak_pipe = std::max(peak_pipe, zp.peak_kb);
  }
  std::printf("%zu lines; %d paired rounds, min / median / max; pseudo-terminal 80x25, TERM=%s\n", lines, rounds,
              term);
  std::printf("  pty, Enter as fast as taken: zurora %s, cat %s: %s times cat  (goal: within 1.5)\n",
              fast.summary(" s", 3).c_str(), cat_pty.summary(" s", 3).c_str(), r_fast.summary("", 2).c_str());
  if (!less.empty())
    std::printf("  pty, Enter after each prompt: zurora %s, less %s: %s of less's time  (goal: at most 0.5)\n",
                prompted.summary(" s", 3).c_str(), less_t.summary(" s", 3).c_str(),
                r_prompted.summary("", 2).c_str());
  else
    std::printf("  pty, Enter after each prompt: zurora %s (less is not installed)\n",
                prompted.summary(" s", 3).c_str());
  std::printf("  into a pipe: zurora %s, cat %s: %s times cat  (goal: within 3)\n", pipe.summary(" s", 3).c_str(),
              cat_pipe.summary(" s", 3).c_str(), r_pipe.summary("", 2).c_str());
  std::printf("  bytes read from the terminal: cat %zu, zurora fast %zu, zurora by prompt %zu, less %zu; from the pipe: zurora %zu\n",
              last_cat.bytes, last_fast.bytes, last_prompted.bytes, last_less.bytes, last_pipe.bytes);
  std::printf("  zurora's peak memory: %ld kB on the terminal, %ld kB into the pipe\n", peak_pty, peak_pipe);
  return 0;
}
