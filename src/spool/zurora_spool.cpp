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
// is what arrives on DATA_FD until its end; it goes to the spooler as one
// request, and the spooler makes the job only once that has ended, so a
// job cut short leaves nothing queued. It says two words on WORDS_FD, each
// one byte: 0 once the queue is found ready and the raw job begun, then 0
// once the spooler made the job of the whole document, in a queue that
// will print it. Any other byte is the failure code that ends it: "Device
// unavailable" (no spooler, no such queue, no default, not allowed),
// "Device timeout" (the queue is stopped or refuses jobs, or was stopped
// by the end of the document: the job is cancelled), "Device fault" (the
// spooler failed the job or went away before its end). SIGTERM or SIGHUP,
// or the end of PARENT_PID, ends it without a word, cancelling the job if
// there is one by then. Exit status 0, 2 for a command line that is not
// of that form.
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
#include <optional>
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
// Set once the whole document has gone, when the spooler may have made a
// job that a stop must cancel.
volatile std::sig_atomic_t job_may_exist = 0;

void request_stop(int) {
  // Until then the spooler holds at most a request that never ended, which
  // it drops with the connection: nothing to wait for, and a library call
  // that waits for an answer on a connection of its own would not ask.
  if (!job_may_exist) _exit(0);
  stop_requested = 1;
}

int keep_waiting(http_t*, void*) { return stop_requested == 0; }

// Until `cancel_limit` after a stop; `until`, a std::optional of the
// time, is set when the stop is first seen.
int keep_waiting_for_answer(http_t*, void* until) {
  auto& limit = *static_cast<std::optional<Clock::time_point>*>(until);
  if (stop_requested && !limit) limit = Clock::now() + cancel_limit;
  return !limit || Clock::now() < *limit;
}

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

// Cancelled on a connection of its own, with a limit of its own: the
// job's connection may be the one that went wrong.
void cancel(const std::string& queue, int job_id) {
  Connection connection(static_cast<int>(std::chrono::milliseconds(cancel_limit).count()));
  if (connection.get() == nullptr) return;
  Clock::time_point limit = Clock::now() + cancel_limit;
  httpSetTimeout(connection.get(), wait_slice_seconds, within_limit, &limit);
  cupsCancelJob2(connection.get(), queue.c_str(), job_id, 0);
}

struct QueueState {
  std::string name;  // the queue's own name
  bool stopped;      // it holds its jobs until someone starts it again
  bool refusing;
};

// The queue as the spooler sees it now; nullopt, with the failure in
// `refused`, when it cannot say.
std::optional<QueueState> queue_state(http_t* http, const std::string& wanted, int& refused) {
  cups_dest_t* dest = cupsGetNamedDest(http, wanted.empty() ? nullptr : wanted.c_str(), nullptr);
  if (dest == nullptr) {
    const int code = refusal_code(cupsLastError());
    refused = code == code::device_timeout ? code : code::device_unavailable;
    return std::nullopt;
  }
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  QueueState queue{dest->name, state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED,
                   accepting != nullptr && std::strcmp(accepting, "false") == 0};
  cupsFreeDests(1, dest);
  return queue;
}

// The job is one request that carries the whole document: the spooler
// makes the job only once the request has ended. A document cut short,
// this process stopped or the spooler stopped or gone, leaves no job
// behind, not even one the spooler would keep across a restart.
ipp_t* print_job_request(const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   queue.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, job_title);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_RAW);
  return request;
}

// Whether the whole document, up to the end of DATA_FD, went into the
// request.
bool stream(http_t* http, int data_fd) {
  std::vector<char> buffer(65536);
  for (;;) {
    const ssize_t n = read(data_fd, buffer.data(), buffer.size());
    if (stop_requested) return false;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    if (cupsWriteRequestData(http, buffer.data(), static_cast<std::size_t>(n)) != HTTP_STATUS_CONTINUE) return false;
  }
}

// The number of the job the whole document made, 0 (with the failure in
// `refused`) when it made none. A stop now still waits a little for the
// number: the job may exist, and it is to be cancelled.
int job_made(http_t* http, const std::string& resource, int& refused) {
  std::optional<Clock::time_point> limit;
  httpSetTimeout(http, wait_slice_seconds, keep_waiting_for_answer, &limit);
  ipp_t* response = cupsGetResponse(http, resource.c_str());
  ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
  const int job_id = id != nullptr ? ippGetInteger(id, 0) : 0;
  const ipp_status_t status = cupsLastError();
  ippDelete(response);
  httpSetTimeout(http, wait_slice_seconds, keep_waiting, nullptr);
  if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
    refused = refusal_code(status);
    return 0;
  }
  if (job_id == 0) refused = code::device_fault;
  return job_id;
}

void spool(const std::string& wanted, int data_fd, int words_fd) {
  cupsSetPasswordCB2(no_password, nullptr);
  Connection connection(connect_limit_ms);
  http_t* http = connection.get();
  if (http == nullptr) return say(words_fd, code::device_unavailable);
  httpSetTimeout(http, wait_slice_seconds, keep_waiting, nullptr);
  const auto tell = [&](int word) {
    if (!stop_requested) say(words_fd, word);
  };

  int refused = 0;
  const std::optional<QueueState> queue = queue_state(http, wanted, refused);
  if (!queue) return tell(refused);
  // A stopped queue would hold the job until someone starts it again.
  if (queue->stopped || queue->refusing) return tell(code::device_timeout);
  if (stop_requested) return;
  const std::string resource = "/printers/" + queue->name;
  ipp_t* request = print_job_request(queue->name);
  const http_status_t begun = cupsSendRequest(http, request, resource.c_str(), CUPS_LENGTH_VARIABLE);
  ippDelete(request);
  if (begun != HTTP_STATUS_CONTINUE) return tell(code::device_fault);
  say(words_fd, 0);
  // Any way out but the whole document leaves the request unfinished.
  if (!stream(http, data_fd)) return tell(code::device_fault);
  job_may_exist = 1;
  const int job_id = job_made(http, resource, refused);
  if (job_id == 0) return tell(refused);
  if (stop_requested) return cancel(queue->name, job_id);
  // Stopped while the document came, the queue holds the job: it cannot be
  // completed, and nothing is left waiting.
  const std::optional<QueueState> now = queue_state(http, queue->name, refused);
  if (!now || now->stopped) {
    cancel(queue->name, job_id);
    return tell(now ? code::device_timeout : refused);
  }
  say(words_fd, 0);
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
