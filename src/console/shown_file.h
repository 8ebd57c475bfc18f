// What the viewer showed of a file. The board's nodes append to their logs
// while the sysop reads them, and some keep a log open for a whole call: a
// log goes only while it is still the file shown, unchanged, and no other
// process has it open (host::remove_shown).
#pragma once

#include <cstdint>

namespace console {

// Which host file it is, so that it can be recognised under any name.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file as it stood when the viewer reached its end: which file, and what
// it held (its size, and its modification time to the nanosecond). A
// writer may put the modification time back after rewriting the file in
// place; the change time, which the system moves with every change (the
// putting back included) and which no writer can set on Linux, tells such
// a rewrite all the same.
struct ShownFile {
  FileIdentity file;
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;
  friend bool operator==(const ShownFile&, const ShownFile&) = default;
};

}  // namespace console
