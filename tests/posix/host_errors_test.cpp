// errno to the system's failure codes, as every file operation on the
// host turns a refusal into a failure.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "posix/host_errors.h"

namespace {

// Each errno is handed in as a number, so no file operation has to fail for real. Only the folder
// on disk is real, since the same ENOENT on an open gives a different code when the file's folder
// is missing.
TEST(HostErrors, ErrnoBecomesAFailureCode) {
  // mkdtemp writes the final name over the X's, so this must be a writable array and the paths
  // below can be built only after the call.
  char pattern[] = "/tmp/zurora-errno-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  // It is the folder that exists here; the file itself is never created.
  const std::string existing = std::string(pattern) + "/MISSING.TXT";
  // NODIR is never created, so ENOENT on an open gives path_not_found here, not file_not_found.
  const std::string in_missing = std::string(pattern) + "/NODIR/MISSING.TXT";
  using platform::FileOperation;
  struct Case {
    int error_number;
    FileOperation operation;
    std::string path;
    int code;
  };
  // The operation counts as well as the errno: ENOENT on the same path is file_not_found for open
  // but path_not_found for search.
  const Case cases[] = {
      {ENOENT, FileOperation::open, existing, console::code::file_not_found},
      {ENOENT, FileOperation::open, in_missing, console::code::path_not_found},
      {ENOENT, FileOperation::erase, existing, console::code::file_not_found},
      {ENOENT, FileOperation::search, existing, console::code::path_not_found},
      {EACCES, FileOperation::open, existing, console::code::path_file_access_error},
      {EPERM, FileOperation::erase, existing, console::code::path_file_access_error},
      {EISDIR, FileOperation::open, existing, console::code::path_file_access_error},
      {EROFS, FileOperation::erase, existing, console::code::permission_denied},
      {EAGAIN, FileOperation::read, existing, console::code::permission_denied},
      {EIO, FileOperation::read, existing, console::code::device_io_error},
      {ENOMEM, FileOperation::open, existing, console::code::out_of_memory},
      {ENXIO, FileOperation::open, existing, console::code::device_unavailable},
      {EMFILE, FileOperation::open, existing, console::code::file_not_found},
      // A refusal that names no device trouble: the operation's own failure.
      {EINVAL, FileOperation::open, existing, console::code::file_not_found},
      {EINVAL, FileOperation::erase, existing, console::code::file_not_found},
      {EINVAL, FileOperation::read, existing, console::code::path_file_access_error},
      {EINVAL, FileOperation::search, existing, console::code::path_not_found},
  };
  // EXPECT, not ASSERT, lets the remaining rows run after a mismatch and still reaches the rmdir.
  for (const auto& c : cases) {
    EXPECT_EQ(platform::host_failure(c.error_number, c.operation, c.path).code(), c.code)
        << "errno " << c.error_number << " on " << c.path;
  }
  ::rmdir(pattern);
}

}  // namespace
