// erase_file on the host: the matches are listed first, then deleted one by
// one, so that deleting never disturbs the listing. The erase dialog's
// delete takes the same steps for its one file and ends in unlink_shown.
#include "console/erase_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/dos_name.h"
#include "console/failure.h"
#include "console/host_errors.h"

namespace console {

namespace {

// stat of a match; symbolic links are followed, as a DOS program sees
// the file a link stands for. A match that has gone: "File not found".
struct stat stat_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw host_failure(errno, FileOperation::erase, path);
  return info;
}

bool is_plain_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Read-only: no write bit at all, which holds for root too (root may write
// anything), or a file this user may not write.
bool is_read_only(const std::string& path, const struct stat& info) {
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return false;
  if (errno == EACCES) return true;
  throw host_failure(errno, FileOperation::erase, path);
}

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
    if (is_plain_file(path)) paths.push_back(std::move(path));
  }
  if (paths.empty()) throw Failure(code::file_not_found);
  return paths;
}

// A match that may not go: the open file, or a read-only one.
void refuse_kept_file(const std::string& path, const LineFile& open_file) {
  const struct stat info = stat_of(path);
  const FileIdentity identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  if (open_file.identity() == identity) throw Failure(code::file_already_open);
  if (is_read_only(path, info)) throw Failure(code::path_file_access_error);
}

}  // namespace

void erase_file(std::string_view name, const LineFile& open_file) {
  for (const auto& path : matching_files(check_dos_name(name, Wildcards::allowed))) {
    refuse_kept_file(path, open_file);
    if (::unlink(path.c_str()) != 0) throw host_failure(errno, FileOperation::erase, path);
  }
}

void erase_shown_file(std::string_view name, const std::optional<ShownFile>& shown, const LineFile& open_file) {
  // Without wildcards the name stands for one file at most.
  const std::string path = matching_files(check_dos_name(name, Wildcards::refused)).front();
  refuse_kept_file(path, open_file);
  // A file never read to its end was never shown whole.
  if (!shown) throw Failure(code::permission_denied);
  unlink_shown(path, *shown);
}

}  // namespace console
