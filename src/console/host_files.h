// The host's file system, as the system's file operations (the name rules'
// search, the line file, the erase) use it: one header here, one source on
// each platform's side, which the build picks. Paths are the host's own;
// "" is the working directory. Every refusal comes back as a
// console::Failure with the system's code for what was being done, never
// as the host's own error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/shown_file.h"

namespace console::host {

// The drive that relative names are on, as a letter.
char current_drive();
// Whether the drive exists at all (a name may name it); its root folder
// when it is there to be used, nullopt when not.
bool has_drive(char drive);
std::optional<std::string> drive_root(char drive);
// The current drive's current directory: the folders from its root folder
// down to the working directory, as the host names them; nullopt where
// the working directory lies outside the drive's folder (or is gone).
std::optional<std::vector<std::string>> current_directory();
// `entry` inside `folder`.
std::string join(std::string_view folder, std::string_view entry);

// `other`: anything that is no plain file to the system (a device, a
// link that leads nowhere; on Windows also a hidden or system file, which
// no wildcard matches and no erase deletes).
enum class Kind { missing, file, directory, other };
// What the path names; `follow_links` false looks at a link itself. A
// refusal other than "not there": the failure of a search.
Kind kind(const std::string& path, bool follow_links = true);
// The names in a folder, in the order the host lists them, "." and ".."
// left out; a folder that cannot be read: the failure of a search.
std::vector<std::string> list(const std::string& folder);

// A file open for reading.
using Handle = std::intptr_t;
inline constexpr Handle no_handle = -1;
struct Opened {
  Handle handle = no_handle;
  FileIdentity identity;
};
// Opens a plain file to read it; anything else (a directory, a device) is
// "Path/File access error".
Opened open_for_reading(const std::string& path);
// Reads what comes next, at most `size` bytes; 0 at the end.
std::size_t read(Handle handle, unsigned char* buffer, std::size_t size);
void close(Handle handle) noexcept;
// The record of the open file. `size_read`, when the reading stopped at
// the end of the file, is how far it read: only that much was shown,
// whatever a writer appended since. Without it (a 1Ah ended the reading,
// and nothing after it is ever shown) the file's size counts. nullopt when
// the host cannot tell.
std::optional<ShownFile> shown(Handle handle, std::optional<std::uint64_t> size_read);

// Which file the path leads to; gone: the failure of a delete.
FileIdentity identity(const std::string& path);
// Whether the user may not change the file: it is kept by every delete.
bool read_only(const std::string& path);
void remove(const std::string& path);
// Deletes the file when it still is the one `shown` describes, unchanged,
// and no other program has it open. Otherwise it is kept and the delete
// refused: a file held open or changed is "Permission denied", the shown
// file no longer under that name "File not found"; other refusals as for
// any delete.
void remove_shown(const std::string& path, const ShownFile& shown);

}  // namespace console::host
