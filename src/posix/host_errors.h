// The edge between the host's file system and the system's failures: an
// errno from a refused file operation becomes the failure the system raises.
// No errno text is ever kept, so none can reach the screen.
#pragma once

#include <string_view>

#include "console/failure.h"

namespace platform {

// What the system was doing when the host refused; it decides the failure
// of a refusal that names no device trouble.
enum class FileOperation {
  open,    // opening a file to read
  read,    // reading an open file
  erase,   // deleting a file
  search,  // finding a directory on the way to a name
};

// The failure for `error_number` (an errno) met by `operation` on
// `host_path` (relative to the working directory). A missing file is told
// from a missing directory by looking at the path's directory.
console::Failure host_failure(int error_number, FileOperation operation, std::string_view host_path);

}  // namespace platform
