// erase_file on the host: the matches are listed first, then deleted one by
// one, so that deleting never disturbs the listing. The erase dialog's
// delete takes the same steps for its one file and ends in remove_shown.
#include "console/erase_file.h"

#include <string>
#include <vector>

#include "console/dos_name.h"
#include "console/failure.h"
#include "console/host_files.h"

namespace console {

namespace {

// The plain files the checked name stands for, in the order the host lists
// them; none: "File not found".
std::vector<std::string> matching_files(const DosName& checked) {
  const std::string directory = host_directory(checked);
  // A name that stands for a directory matches no file.
  if (checked.last.empty()) throw Failure(code::file_not_found);

  std::vector<std::string> entries;
  if (checked.has_wildcards) {
    entries = host_matches(directory, checked.last);
  } else {
    entries.push_back(host_entry(directory, checked.last));
  }
  std::vector<std::string> paths;
  for (const auto& entry : entries) {
    std::string path = host_join(directory, entry);
    // Symbolic links are followed, as a DOS program sees the file a link
    // stands for.
    if (host::kind(path) == host::Kind::file) paths.push_back(std::move(path));
  }
  if (paths.empty()) throw Failure(code::file_not_found);
  return paths;
}

// A match that may not go: the open file, or a read-only one.
void refuse_kept_file(const std::string& path, const LineFile& open_file) {
  if (open_file.identity() == host::identity(path)) throw Failure(code::file_already_open);
  if (host::read_only(path)) throw Failure(code::path_file_access_error);
}

}  // namespace

void erase_file(std::string_view name, const LineFile& open_file) {
  for (const auto& path : matching_files(check_dos_name(name, Wildcards::allowed))) {
    refuse_kept_file(path, open_file);
    host::remove(path);
  }
}

void erase_shown_file(std::string_view name, const std::optional<ShownFile>& shown, const LineFile& open_file) {
  // Without wildcards the name stands for one file at most.
  const std::string path = matching_files(check_dos_name(name, Wildcards::refused)).front();
  refuse_kept_file(path, open_file);
  // A file never read to its end was never shown whole.
  if (!shown) throw Failure(code::permission_denied);
  host::remove_shown(path, *shown);
}

}  // namespace console
