// Writing and reading whole buffers on file descriptors, retrying what
// signals interrupt.
#pragma once

#include <string_view>

namespace platform {

// Writes all of `bytes`; false when the descriptor refuses for good
// (a closed pipe, a terminal gone), or when a write that waits is
// interrupted once the program has been asked to end.
bool write_all(int fd, std::string_view bytes);

}  // namespace platform
