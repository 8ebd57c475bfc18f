// The host's file system on Windows: drive letters and paths are the
// system's own. (Being written: every operation refuses for now.)
#include "console/host_files.h"

#include "console/failure.h"

namespace console::host {

char current_drive() { return 'C'; }
bool has_drive(char) { return true; }
std::optional<std::string> drive_root(char drive) { return std::string{drive, ':', '\\'}; }
std::string join(std::string_view folder, std::string_view entry) {
  if (folder.empty()) return std::string(entry);
  std::string out(folder);
  if (out.back() != '\\' && out.back() != '/') out += '\\';
  return out += entry;
}
Kind kind(const std::string&, bool) { return Kind::missing; }
std::vector<std::string> list(const std::string&) { return {}; }
Opened open_for_reading(const std::string&) { throw Failure(code::file_not_found); }
std::size_t read(Handle, unsigned char*, std::size_t) { throw Failure(code::device_io_error); }
void close(Handle) noexcept {}
std::optional<ShownFile> shown(Handle, std::optional<std::uint64_t>) { return std::nullopt; }
FileIdentity identity(const std::string&) { throw Failure(code::file_not_found); }
bool read_only(const std::string&) { return true; }
void remove(const std::string&) { throw Failure(code::file_not_found); }
void remove_shown(const std::string&, const ShownFile&) { throw Failure(code::file_not_found); }

}  // namespace console::host
