// The monotonic clock and local wall time of the machine, and the timer
// that tells cheaply whether a deadline has come.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "console/ports.h"

namespace platform {

class SystemClocks : public console::Clocks {
 public:
  SystemClocks() = default;
  ~SystemClocks() override;
  SystemClocks(const SystemClocks&) = delete;
  SystemClocks& operator=(const SystemClocks&) = delete;

  console::Nanos monotonic() override;
  console::WallTime wall() override;
  // A thread of its own sleeps until the deadline and raises the flag. It
  // touches nothing else of the program.
  const std::atomic<bool>* alarm(console::Nanos deadline) override;

 private:
  void ring_at_deadlines();

  alignas(64) std::atomic<bool> rang_{false};
  std::mutex mutex_;  // guards what follows
  std::condition_variable changed_;
  std::optional<console::Nanos> deadline_;
  bool stopping_ = false;
  std::thread timer_;
};

}  // namespace platform
