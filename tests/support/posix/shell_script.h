// A shell script in a board directory, made executable: a COMSPEC for the
// tests, run as "<script> /C <line>".
#pragma once

#include <filesystem>
#include <string>

#include "support/board.h"

namespace support {

// Writes `body` after a "#!/bin/sh" line to `name` in `dir`; its path.
inline std::string write_script(const ScratchDir& dir, const std::string& name, const std::string& body) {
  dir.write(name, "#!/bin/sh\n" + body);
  std::filesystem::permissions(dir.path() + "/" + name, std::filesystem::perms::owner_all);
  return dir.path() + "/" + name;
}

}  // namespace support
