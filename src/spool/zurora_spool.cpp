// zurora-spool: the spooler side of one print job, a program of its own
// that zurora starts for each job sent to a queue, through the spooler's
// library, libcups. The library's calls block; that is safe here, in a
// process of the job's own that the program stops waiting for (and ends)
// whenever the spooler is slower than the printer timeout. Each wait of the
// library comes back every tenth of a second to ask whether to go on, so a
// stop is acted on at once. Only this program links the library, so the
// program and its interpreter start without it.
//
//   zurora-spool QUEUE DATA_FD WORDS_FD PARENT_PID
//
// QUEUE is the queue's name ("" for the default destination). It finds
// the spooler as every CUPS client does (CUPS_SERVER, client.conf, the
// local default) and never asks anyone for a password. The job's document
// is what arrives on DATA_FD until its end. It says two words on WORDS_FD,
// each one byte: 0 once the job is created and its raw document begun,
// then 0 once the document ended at the end of DATA_FD has been taken. Any
// other byte is the failure code that ends it: "Device unavailable" (no
// spooler, no such queue, no default, not allowed), "Device timeout" (the
// queue is stopped or refuses jobs), "Device fault" (the spooler failed
// the job). SIGTERM or SIGHUP, or the end of PARENT_PID, cancels the job
// and ends it without a word. Exit status 0, 2 for a command line that is
// not of that form.
#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/failure.h"

namespace {

namespace code = console::code;
using Clock = std::chrono::steady_clock;

constexpr char job_title[] = "zurora";
constexpr double wait_slice_seconds = 0.1;
// Connecting cannot be asked whether to go on; the program ends this
// process if it takes too long.
constexpr int connect_limit_ms = 30'000;
// After a stop, cancelling gets this long of its own.
constexpr auto cancel_limit = std::chrono::seconds(2);

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

int keep_waiting(http_t*, void*) { return stop_requested == 0; }

int within_limit(http_t*, void* limit) { return Clock::now() < *static_cast<Clock::time_point*>(limit); }

// The spooler may ask who is printing: nobody is there to answer, and the
// terminal belongs to the program.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

void say(int fd, int word) {
  const unsigned char byte = static_cast<unsigned char>(word);
  while (write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

// The failure that a refusal of the spooler's stands for.
int refusal_code(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TIMEOUT:
      return code::device_timeout;
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
      return code::device_unavailable;
    default:
      return code::device_fault;
  }
}

class Connection {
 public:
  explicit Connection(int limit_ms)
      : http_(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, limit_ms, nullptr)) {}
  ~Connection() {
    if (http_ != nullptr) httpClose(http_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  http_t* get() const { return http_; }

 private:
  http_t* http_;
};

// Cancelled on a connection of its own: the job's connection is in the
// middle of its document.
void cancel(const std::string& queue, int job_id) {
  Connection connection(static_cast<int>(std::chrono::milliseconds(cancel_limit).count()));
  if (connection.get() == nullptr) return;
  Clock::time_point limit = Clock::now() + cancel_limit;
  httpSetTimeout(connection.get(), wait_slice_seconds, within_limit, &limit);
  cupsCancelJob2(connection.get(), queue.c_str(), job_id, 0);
}

// The queue's own name, or the failure that keeps a job from it: a stopped
// queue would hold the job until someone starts it again.
int find_queue(http_t* http, const std::string& wanted, std::string& name) {
  cups_dest_t* dest = cupsGetNamedDest(http, wanted.empty() ? nullptr : wanted.c_str(), nullptr);
  if (dest == nullptr) {
    const int refused = refusal_code(cupsLastError());
    return refused == code::device_timeout ? refused : code::device_unavailable;
  }
  name = dest->name;
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  const bool stopped = state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED;
  const bool refusing = accepting != nullptr && std::strcmp(accepting, "false") == 0;
  cupsFreeDests(1, dest);
  return stopped || refusing ? code::device_timeout : 0;
}

enum class Streamed { whole, stopped, failed };

Streamed stream(http_t* http, int data_fd) {
  std::vector<char> buffer(65536);
  for (;;) {
    const ssize_t n = read(data_fd, buffer.data(), buffer.size());
    if (stop_requested) return Streamed::stopped;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Streamed::failed;
    if (n == 0) return Streamed::whole;
    if (cupsWriteRequestData(http, buffer.data(), static_cast<std::size_t>(n)) != HTTP_STATUS_CONTINUE)
      return stop_requested ? Streamed::stopped : Streamed::failed;
  }
}

void spool(const std::string& wanted, int data_fd, int words_fd) {
  cupsSetPasswordCB2(no_password, nullptr);
  Connection connection(connect_limit_ms);
  http_t* http = connection.get();
  if (http == nullptr) return say(words_fd, code::device_unavailable);
  httpSetTimeout(http, wait_slice_seconds, keep_waiting, nullptr);

  std::string queue;
  if (const int refused = find_queue(http, wanted, queue); refused != 0) {
    if (!stop_requested) say(words_fd, refused);
    return;
  }
  if (stop_requested) return;
  const int job_id = cupsCreateJob(http, queue.c_str(), job_title, 0, nullptr);
  if (job_id == 0) {
    if (!stop_requested) say(words_fd, refusal_code(cupsLastError()));
    return;
  }
  // From here every way out but the whole document taken cancels the job.
  if (cupsStartDocument(http, queue.c_str(), job_id, job_title, CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
    cancel(queue, job_id);
    if (!stop_requested) say(words_fd, code::device_fault);
    return;
  }
  say(words_fd, 0);
  const Streamed streamed = stream(http, data_fd);
  if (streamed == Streamed::whole && cupsFinishDocument(http, queue.c_str()) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    say(words_fd, 0);
    return;
  }
  cancel(queue, job_id);
  if (!stop_requested) say(words_fd, code::device_fault);
}

// Only the job's two pipes stay open, each at 3 or above, with the
// standard ones on /dev/null: nothing here writes to the terminal or
// keeps the program's files open.
void keep_only(int& data_fd, int& words_fd) {
  data_fd = fcntl(data_fd, F_DUPFD, 3);
  words_fd = fcntl(words_fd, F_DUPFD, 3);
  const int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) {
    if (null >= 0) dup2(null, fd);
  }
  const unsigned low = static_cast<unsigned>(std::min(data_fd, words_fd));
  const unsigned high = static_cast<unsigned>(std::max(data_fd, words_fd));
  if (low > 3) close_range(3, low - 1, 0);
  if (high > low + 1) close_range(low + 1, high - 1, 0);
  close_range(high + 1, ~0U, 0);
}

void take_signals(pid_t parent) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // a stop interrupts a read at once
  action.sa_handler = request_stop;
  for (int s : {SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  // Ctrl-C typed while the interpreter has the terminal is the
  // interpreter's, not the job's.
  action.sa_handler = SIG_IGN;
  for (int s : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) sigaction(s, &action, nullptr);
  action.sa_handler = SIG_DFL;
  for (int s : {SIGWINCH, SIGCONT, SIGCHLD}) sigaction(s, &action, nullptr);
  // Signals were held from the start; a stop among them comes now.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The program's end, however it comes, is a stop.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) stop_requested = 1;
}


// A whole decimal number of the command line, or nullopt.
template <typename Number>
bool parse_number(const char* text, Number& out) {
  const char* end = text + std::strlen(text);
  const auto [last, error] = std::from_chars(text, end, out);
  return error == std::errc{} && last == end && text != end;
}

}  // namespace

int main(int argc, char** argv) {
  int data_fd = -1, words_fd = -1;
  pid_t parent = 0;
  if (argc != 5 || !parse_number(argv[2], data_fd) || !parse_number(argv[3], words_fd) ||
      !parse_number(argv[4], parent) || data_fd < 3 || words_fd < 3 || data_fd == words_fd)
    return 2;
  take_signals(parent);
  keep_only(data_fd, words_fd);
  try {
    spool(argv[1], data_fd, words_fd);
  } catch (...) {
  }
  return 0;
}
