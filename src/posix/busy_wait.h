// What the program goes on doing while another program runs: taking the
// keys typed meanwhile and acting on signals.
#pragma once

namespace platform {

class BusyWait {
 public:
  virtual ~BusyWait() = default;
  // Returns once something has happened (bytes from the terminal, a
  // signal, SIGCHLD among them) or a short while has passed. Keys read are
  // kept for the program's next wait. Throws Terminated.
  virtual void wait_for_event() = 0;
};

}  // namespace platform
