// What the viewer showed of a file, and the one delete that takes only that
// file. The board's nodes append to their logs while the sysop reads them,
// and some keep a log open for a whole call: a log goes only while it is
// still the file shown, unchanged, and no other process has it open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace console {

// Which host file it is, so that it can be recognised under any name.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file as it stood when the viewer reached its end: which file, and what
// it held (its size, and its modification time to the nanosecond).
struct ShownFile {
  FileIdentity file;
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  friend bool operator==(const ShownFile&, const ShownFile&) = default;
};

// The record of the file open on `descriptor`. `size_read`, when the
// reading stopped at the end of the file, is how far it read: only that much
// was shown, whatever a writer appended since. Without it (a 1Ah ended the
// reading, and nothing after it is ever shown) the file's size counts.
// nullopt when the host cannot tell.
std::optional<ShownFile> shown_file(int descriptor, std::optional<std::uint64_t> size_read);

// Deletes `host_path` when it still leads to the file `shown` describes,
// unchanged, and no other process holds it open (where the file system
// grants leases). Otherwise the file is kept and the delete is refused: a
// file held open or changed is "Permission denied", the shown file no longer
// under that name "File not found"; other refusals as for any delete.
void unlink_shown(const std::string& host_path, const ShownFile& shown);

}  // namespace console
