// A print spooler of the test's own: a real cupsd started in a scratch
// folder, listening only on a socket there, whose queues print through a
// small backend that appends each job's bytes to a file. The program and
// the cups-client tools find it through CUPS_SERVER, so the machine's own
// spooler is never touched. Stopped, by the pid started, when the object
// goes; it also ends if the test process dies. A test may stop it and
// start it again in between, as a spooler restarted beside the board.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/board.h"

namespace support {

class PrivateSpooler {
 public:
  PrivateSpooler();
  ~PrivateSpooler();
  // Stops cupsd now (the pid started) the way a service manager stops
  // it, with SIGTERM: a spooler that goes away and saves its jobs.
  void stop();
  // Starts it again on the same folders, with the queues and jobs it kept;
  // trouble() says why when it cannot.
  void start();
  PrivateSpooler(const PrivateSpooler&) = delete;
  PrivateSpooler& operator=(const PrivateSpooler&) = delete;

  // Empty when it runs; else why it could not be started.
  const std::string& trouble() const { return trouble_; }
  // Where it listens: the value of CUPS_SERVER that reaches it.
  const std::string& socket() const { return socket_; }
  // The running cupsd, -1 while it is stopped.
  pid_t pid() const { return pid_; }

  // Adds an enabled queue that accepts jobs, printing into its own file.
  void add_queue(const std::string& name);
  // Runs a cups-client tool against this spooler ("cupsdisable office");
  // false, with the output in `output`, when it failed.
  bool tool(const std::vector<std::string>& argv, std::string* output = nullptr) const;
  // The bytes the queue has printed so far.
  std::string printed(const std::string& queue) const;

  struct Job {
    int id;
    std::string queue;
    int state;  // ipp_jstate_t
  };
  // Every job the spooler knows, oldest first.
  std::vector<Job> jobs() const;
  // Waits until the spooler knows at least `count` jobs and none of them
  // is pending, held or printing; false after `limit`.
  bool wait_until_idle(std::size_t count = 0, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  std::string dir_;
  std::string socket_;
  std::string trouble_;
  pid_t pid_ = -1;
};

// A socket that takes connections and never answers: a spooler hung.
class MuteSpooler {
 public:
  MuteSpooler();
  ~MuteSpooler();
  MuteSpooler(const MuteSpooler&) = delete;
  MuteSpooler& operator=(const MuteSpooler&) = delete;
  const std::string& socket() const { return socket_; }

 private:
  std::string dir_;
  std::string socket_;
  int fd_ = -1;
};

}  // namespace support
