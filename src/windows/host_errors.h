// The edge between the Windows file system and the system's failures: the
// error code of a refused file operation (GetLastError) becomes the failure
// the system raises. No system message text is ever kept, so none can reach
// the screen.
#pragma once

#include <windows.h>

#include "console/failure.h"

namespace platform {

// What the system was doing when Windows refused; it decides the failure
// of a refusal that names no device trouble.
enum class FileOperation {
  open,    // opening a file to read
  read,    // reading an open file
  erase,   // deleting a file
  search,  // finding a directory on the way to a name
};

// The failure for `error` (a Win32 error code) met by `operation`. Windows
// tells a missing file from a missing directory itself.
console::Failure host_failure(DWORD error, FileOperation operation);
// The same for the last error of the calling thread.
console::Failure last_host_failure(FileOperation operation);

}  // namespace platform
