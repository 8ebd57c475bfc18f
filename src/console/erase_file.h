// Deleting files by name or by pattern, as the erase dialog does it.
#pragma once

#include <optional>
#include <string_view>

#include "console/line_file.h"
#include "console/shown_file.h"

namespace console {

// Deletes every plain file that the name matches ("*" and "?" allowed in
// its last part), in the order the host lists them. Hidden (dot) files and
// directories never match; no match: "File not found". A read-only file (no
// write bit, or one the user may not write) matches but is kept: "Path/File
// access error"; the file open as `open_file`: "File already open". A
// failure part-way leaves deleted what was deleted before it.
void erase_file(std::string_view name, const LineFile& open_file);

// The erase dialog's delete: the one file the name stands for (wildcards
// are a bad name here), kept as erase_file keeps it, and deleted only while
// it is the file `shown` describes, unchanged, with no other process holding
// it open (host::remove_shown). No record: refused, "Permission denied".
void erase_shown_file(std::string_view name, const std::optional<ShownFile>& shown, const LineFile& open_file);

}  // namespace console
