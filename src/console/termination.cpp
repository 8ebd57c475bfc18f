/*
 * Signal handlers and the program's own flow meet in two sig_atomic_t flags: the request functions
 * only set them, and act_on_requests, called from check_requests, throws or runs the stop action.
 */
#include "console/termination.h"

#include <utility>

namespace console {

namespace {
std::function<void()>& stop_action() {
  static std::function<void()> action;
  return action;
}
}  // namespace

namespace detail {
volatile std::sig_atomic_t termination_request = 0;
volatile std::sig_atomic_t stop_request = 0;

void act_on_requests() {
  if (termination_request != 0) throw Terminated{};
  if (stop_request != 0 && stop_action()) {
    // Cleared before the action runs, so that a stop requested meanwhile stays pending for the
    // next check.
    stop_request = 0;
    stop_action()();
    if (termination_request != 0) throw Terminated{};
  }
}
}  // namespace detail

void request_termination() noexcept { detail::termination_request = 1; }

void request_stop() noexcept { detail::stop_request = 1; }

bool cancel_stop() noexcept {
  const bool pending = detail::stop_request != 0;
  detail::stop_request = 0;
  return pending;
}

void set_stop_action(std::function<void()> action) { stop_action() = std::move(action); }

void withdraw_termination() noexcept {
  detail::termination_request = 0;
  detail::stop_request = 0;
}

}  // namespace console
