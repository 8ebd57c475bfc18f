#include "console/termination.h"

#include <csignal>

namespace console {
namespace {
volatile std::sig_atomic_t requested = 0;
}  // namespace

void request_termination() noexcept { requested = 1; }

bool termination_requested() noexcept { return requested != 0; }

void check_termination() {
  if (requested != 0) throw Terminated{};
}

void withdraw_termination() noexcept { requested = 0; }

}  // namespace console
