#include "posix/spooler_printer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/failure.h"
#include "console/termination.h"
#include "posix/bundled_programs.h"
#include "posix/reaper.h"
#include "posix/signals.h"

extern char** environ;

namespace platform {

namespace {

using console::Failure;
namespace code = console::code;
using Clock = std::chrono::steady_clock;

constexpr std::size_t queue_name_limit = 127;
// How long a job's process may take to end when told to stop, before it is
// made to. Stopped before its document was whole, it ends at once; after
// that the spooler may have made the job, and it cancels it first, within
// the four seconds or so it allows itself for that (zurora_spool.cpp).
constexpr auto end_grace = std::chrono::seconds(5);

bool is_queue_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte <= 0x20 || byte == 0x7F) return false;
  return std::string_view("/\\?'\"#").find(c) == std::string_view::npos;
}

std::string& spool_program() {
  static std::string path = bundled_program_path("zurora-spool");
  return path;
}

void close_pair(int fds[2]) {
  close(fds[0]);
  close(fds[1]);
}

}  // namespace

std::optional<std::string> queue_in_setting(std::string_view setting) {
  if (!setting.starts_with(spooler_prefix)) return std::nullopt;
  return std::string(setting.substr(spooler_prefix.size()));
}

bool is_queue_name(std::string_view name) {
  return name.size() <= queue_name_limit && std::all_of(name.begin(), name.end(), is_queue_byte);
}

void use_spool_program(std::string path) { spool_program() = std::move(path); }

SpoolerPrinter::SpoolerPrinter(std::string queue, std::chrono::milliseconds timeout)
    : queue_(std::move(queue)), timeout_(timeout) {}

SpoolerPrinter::~SpoolerPrinter() {
  abandon();
  reap(end_grace);
}

void SpoolerPrinter::open() {
  // A name the spooler would take apart (an instance after "/", say) or
  // could not name at all never reaches it.
  if (!is_queue_name(queue_)) throw Failure(code::device_unavailable);
  open_ = true;
}

void SpoolerPrinter::write_byte(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  send(std::string_view(&c, 1));
}

void SpoolerPrinter::write_bytes(std::string_view bytes) {
  if (!bytes.empty()) send(bytes);
}

void SpoolerPrinter::send(std::string_view bytes) {
  if (!open_) throw Failure(code::device_unavailable);
  if (child_ < 0) start_job();
  try {
    data_->write_bytes(bytes);
  } catch (const Failure& failure) {
    // The spooler side may have said why it stopped reading.
    const std::optional<int> said = next_word(std::chrono::milliseconds(0));
    fail_job(said.value_or(0) != 0 ? *said : failure.code());
  }
}

void SpoolerPrinter::start_job() {
  reap(std::chrono::milliseconds(0));
  int data[2], words[2];
  if (pipe2(data, O_CLOEXEC) != 0) throw Failure(code::device_unavailable);
  if (pipe2(words, O_CLOEXEC) != 0) {
    close_pair(data);
    throw Failure(code::device_unavailable);
  }
  const pid_t pid = spawn_job(data[0], words[1]);
  close(data[0]);
  close(words[1]);
  if (pid < 0) {
    close(data[1]);
    close(words[0]);
    throw Failure(code::device_unavailable);
  }
  child_ = pid;
  words_ = words[0];
  fcntl(words_, F_SETFL, fcntl(words_, F_GETFL) | O_NONBLOCK);
  data_ = std::make_unique<LinuxPrinter>(std::string(spooler_prefix) + queue_, timeout_);
  try {
    data_->use_inherited(data[1]);
  } catch (const Failure& failure) {
    close(data[1]);
    fail_job(failure.code());
  }
  // The queue is ready and the job begun, or the reason it is not.
  const std::optional<int> word = next_word(timeout_);
  if (word != 0) fail_job(word.value_or(code::device_timeout));
}

pid_t SpoolerPrinter::spawn_job(int data_fd, int words_fd) {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  if (posix_spawnattr_init(&attr) != 0) return -1;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attr);
    return -1;
  }
  // It starts with every signal at its default and all of them held, until
  // it has handlers of its own: a stop sent at once must wait for them.
  sigset_t all;
  sigfillset(&all);
  sigset_t catchable = all;
  sigdelset(&catchable, SIGKILL);
  sigdelset(&catchable, SIGSTOP);
  int error = posix_spawnattr_setsigmask(&attr, &all);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attr, &catchable);
  if (error == 0) error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Nothing of the terminal's: the standard descriptors are /dev/null. A
  // dup2 onto itself keeps the two pipes open across the exec.
  for (int fd = 0; fd < 3 && error == 0; ++fd)
    error = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, data_fd, data_fd);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, words_fd, words_fd);
  std::string program = spool_program();
  std::string data = std::to_string(data_fd), words = std::to_string(words_fd);
  std::string parent = std::to_string(getpid());
  char* argv[] = {program.data(), queue_.data(), data.data(), words.data(), parent.data(), nullptr};
  pid_t pid = -1;
  if (error == 0) error = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (error != 0) return -1;
  // The interpreter's run between the heading and the end of the job must
  // leave it be: it is no stray of the run's.
  reaper::keep(pid);
  return pid;
}

void SpoolerPrinter::end_job() {
  if (child_ < 0) return;
  data_.reset();  // the end of the document
  const std::optional<int> word = next_word(timeout_);
  if (word != 0) fail_job(word.value_or(code::device_timeout));
  // Its last word said, the spooler side ends by itself, at once.
  forget_job();
  reap(end_grace);
}

void SpoolerPrinter::drop_job() noexcept {
  abandon();
  reap(end_grace);
}

int SpoolerPrinter::lend() { return data_ ? data_->lend() : -1; }

void SpoolerPrinter::take_back() {
  if (data_) data_->take_back();
}

std::optional<int> SpoolerPrinter::next_word(std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    unsigned char word = 0;
    const ssize_t n = read(words_, &word, 1);
    if (n == 1) return word;
    // Gone without a word: it failed in a way of its own.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) return code::device_io_error;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    // A signal wakes the wait too: a request to end cannot wait for the spooler.
    pollfd p[2] = {{words_, POLLIN, 0}, {signals::wake_fd(), POLLIN, 0}};
    const int ready = poll(p, signals::wake_fd() >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (ready > 0 && (p[1].revents & POLLIN)) signals::drain();
    console::check_requests();
  }
}

void SpoolerPrinter::fail_job(int failure_code) {
  drop_job();
  throw Failure(failure_code);
}

void SpoolerPrinter::abandon() noexcept {
  if (child_ < 0) return;
  // Told before its pipe closes, so that the end of the pipe never reads
  // as the end of the document.
  kill(child_, SIGTERM);
  forget_job();
}

void SpoolerPrinter::forget_job() noexcept {
  ending_.push_back(child_);
  child_ = -1;
  data_.reset();
  close(words_);
  words_ = -1;
}

void SpoolerPrinter::reap(std::chrono::milliseconds grace) noexcept {
  const auto limit = Clock::now() + grace;
  for (;;) {
    std::erase_if(ending_, [](pid_t pid) {
      const pid_t result = waitpid(pid, nullptr, WNOHANG);
      const bool gone = result == pid || (result < 0 && errno == ECHILD);
      if (gone) reaper::release(pid);
      return gone;
    });
    if (ending_.empty() || Clock::now() >= limit) break;
    usleep(2000);
  }
  if (grace.count() == 0) return;
  for (pid_t pid : ending_) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaper::release(pid);
  }
  ending_.clear();
}

}  // namespace platform
