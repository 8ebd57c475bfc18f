#include "console/termination.h"

namespace console {

namespace detail {
volatile std::sig_atomic_t termination_request = 0;
void throw_terminated() { throw Terminated{}; }
}  // namespace detail

void request_termination() noexcept { detail::termination_request = 1; }

void withdraw_termination() noexcept { detail::termination_request = 0; }

}  // namespace console
