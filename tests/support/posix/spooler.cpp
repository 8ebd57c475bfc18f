/*
 * Runs a real cupsd as a child of the test process and watches what it prints. The constructor
 * builds a scratch folder, with links to the installed CUPS programs, a backend of the test's own
 * and two configuration files, and ends by calling start(). From there the socket path joins
 * everything: start() polls it until cupsd listens, tool() hands it to client programs in
 * CUPS_SERVER, and jobs() asks over it through libcups. The printed bytes take another way: the
 * backend appends them to a file under out/, which printed() reads. The second class only binds a
 * listening socket and starts no process.
 */
#include "support/posix/spooler.h"

#include "posix/reaper.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace support {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char cupsd_path[] = "/usr/sbin/cupsd";
constexpr char cups_programs[] = "/usr/lib/cups";

// Called with no arguments it names the one device it knows; as a job's
// backend it appends the job's bytes (the file in $6, or standard input)
// to the file its device URI names.
constexpr char capture_backend[] =
    "#!/bin/sh\n"
    "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
    "out=\"${DEVICE_URI#capture:}\"\n"
    "if [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n";

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a queue that has printed nothing yet
// gives "".
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Connecting is the whole test: no request is sent, and the connection is closed at once.
bool accepts_connections(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// mkdtemp writes the name it chose over the X's of the pattern, in place, so it needs the string's
// own buffer. An empty result means failure.
std::string make_temp_dir(const char* pattern) {
  std::string name = (fs::temp_directory_path() / pattern).string();
  if (mkdtemp(name.data()) == nullptr) return "";
  return name;
}

}  // namespace

// Each early return leaves its reason in trouble_. Where dir_ is still empty by then, start() does
// nothing and the destructor has no folder to remove.
PrivateSpooler::PrivateSpooler() {
  if (geteuid() != 0) {
    trouble_ = "a private cupsd needs root here: it runs its jobs as lp and the test's backend as root";
    return;
  }
  if (access(cupsd_path, X_OK) != 0 || access(cups_programs, R_OK) != 0) {
    trouble_ = "cupsd is not installed (Debian cups-daemon)";
    return;
  }
  const passwd* lp = getpwnam("lp");
  if (lp == nullptr) {
    trouble_ = "there is no user lp for cupsd to run its jobs as";
    return;
  }
  dir_ = make_temp_dir("zurora-cupsd-XXXXXX");
  if (dir_.empty()) {
    trouble_ = "cannot make a folder for cupsd";
    return;
  }
  socket_ = dir_ + "/cups.sock";
  std::error_code error;
  // mkdtemp makes the folder for its owner alone. Jobs run as lp and must pass through it, so it
  // is opened to 0755.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec, error);
  // The order counts: create_directory makes one level at a time, so "bin" must come before
  // "bin/backend".
  for (const char* sub : {"bin", "bin/backend", "spool", "cache", "state", "log", "out"})
    fs::create_directory(dir_ + "/" + sub, error);
  // cupsd's programs are the installed ones, beside the test's backend.
  for (const auto& entry : fs::directory_iterator(cups_programs, error)) {
    // The backend folder must be a real one. Through a link, writing the capture script below
    // would write into the installed CUPS folder.
    if (entry.path().filename() == "backend") continue;
    fs::create_symlink(entry.path(), dir_ + "/bin/" + entry.path().filename().string(), error);
  }
  for (const auto& entry : fs::directory_iterator(std::string(cups_programs) + "/backend", error))
    fs::create_symlink(entry.path(), dir_ + "/bin/backend/" + entry.path().filename().string(), error);
  write_file(dir_ + "/bin/backend/capture", capture_backend);
  // Only root may run it: cupsd then runs it as root, so it may write here.
  chmod((dir_ + "/bin/backend/capture").c_str(), 0700);
  for (const char* sub : {"spool", "cache", "state", "log"}) {
    // What cupsd and its jobs write as lp goes to lp; bin and out stay root's, and out is written
    // by the capture backend, which runs as root.
    if (chown((dir_ + "/" + sub).c_str(), lp->pw_uid, lp->pw_gid) != 0) {
      trouble_ = "cannot hand cupsd's folders to lp";
      return;
    }
  }
  // Listen with a path opens a local socket, and no other Listen line stands here, so no network
  // port is taken.
  write_file(dir_ + "/cupsd.conf",
             "Listen " + socket_ + "\n" +
                 "LogLevel warn\n"
                 "Browsing No\n"
                 "WebInterface No\n"
                 "DefaultAuthType None\n"
                 "Printcap " + dir_ + "/printcap\n" +
                 "<Location />\n"
                 "  Order allow,deny\n"
                 "  Allow all\n"
                 "</Location>\n");
  // ServerBin is what leads cupsd to the linked programs and the capture backend; the other paths
  // keep its files inside the scratch folder.
  write_file(dir_ + "/cups-files.conf",
             "User lp\n"
             "Group lp\n"
             "SystemGroup root\n"
             "ServerRoot " + dir_ + "\n" +
                 "ServerBin " + dir_ + "/bin\n" +
                 "RequestRoot " + dir_ + "/spool\n" +
                 "TempDir " + dir_ + "/spool\n" +
                 "CacheDir " + dir_ + "/cache\n" +
                 "StateDir " + dir_ + "/state\n" +
                 "AccessLog " + dir_ + "/log/access_log\n" +
                 "ErrorLog " + dir_ + "/log/error_log\n" +
                 "PageLog " + dir_ + "/log/page_log\n");

  start();
}

// Does nothing while a cupsd is held in pid_ or when there is no folder. It returns once the
// socket takes connections, or with the reason in trouble_.
void PrivateSpooler::start() {
  if (pid_ > 0 || dir_.empty()) return;
  const std::string conf = dir_ + "/cupsd.conf";
  const std::string files = dir_ + "/cups-files.conf";
  const std::string output = dir_ + "/log/cupsd.out";
  const pid_t pid = fork();
  if (pid == 0) {
    // It goes with the test, however the test ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDONLY);
    // Emptied at each start, so the text put into trouble_ holds this run's output alone.
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    // -f keeps cupsd in the foreground. Without it cupsd would detach, and pid_ would name a
    // process that has already ended.
    execl(cupsd_path, "cupsd", "-c", conf.c_str(), "-s", files.c_str(), "-f", static_cast<char*>(nullptr));
    // Reached only when execl failed. _exit leaves out the exit handlers and stream buffers copied
    // from the test process.
    _exit(127);
  }
  if (pid < 0) {
    trouble_ = "cannot start cupsd";
    return;
  }
  pid_ = pid;
  // The tests run the program in this process: the spooler is a child of
  // the test's, not a stray of an interpreter's run.
  platform::reaper::keep(pid_);
  const auto limit = Clock::now() + std::chrono::seconds(10);
  while (!accepts_connections(socket_)) {
    int status = 0;
    // A match means cupsd has ended and is now reaped, so the pid is given up here and stop() will
    // not signal it.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      platform::reaper::release(pid_);
      pid_ = -1;
      trouble_ = "cupsd ended at once: " + read_file(output) + read_file(dir_ + "/log/error_log");
      return;
    }
    // cupsd may still be running after the limit: pid_ stays set so that stop() can end it.
    if (Clock::now() >= limit) {
      trouble_ = "cupsd did not listen within 10 s: " + read_file(dir_ + "/log/error_log");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Gives cupsd 10 seconds to end after SIGTERM, then kills it. The pid is released only after the
// waiting, and pid_ becomes -1 so that start() may run again.
void PrivateSpooler::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto limit = Clock::now() + std::chrono::seconds(10);
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (Clock::now() >= limit) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  platform::reaper::release(pid_);
  pid_ = -1;
}

// cupsd is stopped first, so that it does not write into the folder while it is being removed.
PrivateSpooler::~PrivateSpooler() {
  stop();
  if (!dir_.empty()) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
}

// -E after -p enables the queue and lets it accept jobs; ahead of -p it would ask for encryption.
// Queue "office" gets the URI capture:DIR/out/office, from which the backend strips "capture:",
// leaving the path printed() reads.
void PrivateSpooler::add_queue(const std::string& name) {
  std::string output;
  if (!tool({"lpadmin", "-p", name, "-E", "-v", "capture:" + dir_ + "/out/" + name}, &output))
    throw std::runtime_error("lpadmin -p " + name + ": " + output);
}

bool PrivateSpooler::tool(const std::vector<std::string>& argv, std::string* output) const {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    // The copies on 1 and 2 lose the close-on-exec flag, so the tool keeps those two while the
    // pipe's own descriptors close at exec.
    dup2(out[1], 1);
    dup2(out[1], 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // While this process held a write end too, the read loop would never see the end of the output.
  close(out[1]);
  std::string said;
  char buffer[4096];
  ssize_t n;
  // Reading goes before waiting: a tool that had filled the pipe would block, and would never exit
  // to be waited for.
  while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) said.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  // After a failed fork pid is -1, and waitpid(-1) would wait for whichever child ended, cupsd
  // among them; hence the test of pid.
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (output != nullptr) *output = said;
  return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string PrivateSpooler::printed(const std::string& queue) const { return read_file(dir_ + "/out/" + queue); }

// A spooler that cannot be reached gives an empty list, the same as one without jobs.
// wait_until_idle with a count of 1 or more keeps waiting in that case.
std::vector<PrivateSpooler::Job> PrivateSpooler::jobs() const {
  std::vector<Job> result;
  http_t* http = httpConnect2(socket_.c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                              5000, nullptr);
  if (http == nullptr) return result;
  cups_job_t* jobs = nullptr;
  // No queue name and a 0 for "my jobs" ask for all queues and users; CUPS_WHICHJOBS_ALL brings
  // the finished jobs too.
  const int count = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < count; ++i) result.push_back({jobs[i].id, jobs[i].dest, jobs[i].state});
  cupsFreeJobs(count, jobs);
  httpClose(http);
  std::sort(result.begin(), result.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
  return result;
}

bool PrivateSpooler::wait_until_idle(std::size_t count, std::chrono::milliseconds limit) const {
  const auto until = Clock::now() + limit;
  for (;;) {
    const std::vector<Job> now = jobs();
    // The IPP states pending (3), held (4) and processing (5) lie below stopped (6). A stopped,
    // cancelled, aborted or completed job therefore counts as idle.
    const bool busy = std::any_of(now.begin(), now.end(), [](const Job& job) { return job.state < IPP_JSTATE_STOPPED; });
    // The count covers a job just submitted that the spooler does not list yet: an empty list
    // would otherwise look idle.
    if (!busy && now.size() >= count) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

MuteSpooler::MuteSpooler() {
  dir_ = make_temp_dir("zurora-mute-XXXXXX");
  socket_ = dir_ + "/cups.sock";
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
  // Connections wait in the backlog, taken by nobody.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 128) != 0)
    throw std::runtime_error("cannot make a socket that takes connections");
}

// Removing the folder also removes the socket's file, which closing the descriptor leaves behind.
MuteSpooler::~MuteSpooler() {
  if (fd_ >= 0) close(fd_);
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

}  // namespace support
