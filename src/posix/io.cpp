#include "posix/io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/termination.h"

namespace platform {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      // A signal that cuts a large write short leaves it partly done, not
      // failed with EINTR: the request to end is looked at here too.
      if (!bytes.empty() && console::termination_requested()) return false;
    } else if (n < 0 && errno == EINTR) {
      // A reader that takes nothing cannot hold up a request to end.
      if (console::termination_requested()) return false;
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 1000);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace platform
