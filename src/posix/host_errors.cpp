// errno to the system's failure codes. Device trouble maps the same way for
// every operation; a plain refusal falls back to the operation's own failure.
#include "posix/host_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace platform {

namespace code = console::code;

namespace {

bool directory_exists(std::string_view host_path) {
  const auto slash = host_path.rfind('/');
  const std::string directory =
      slash == std::string_view::npos ? std::string(".") : std::string(host_path.substr(0, slash + 1));
  struct stat info {};
  return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int fallback_code(FileOperation operation) {
  switch (operation) {
    case FileOperation::read: return code::path_file_access_error;
    case FileOperation::search: return code::path_not_found;
    case FileOperation::open:
    case FileOperation::erase: break;
  }
  // Opening or deleting: "no such file", "no free handle" and the like.
  return code::file_not_found;
}

int failure_code(int error_number, FileOperation operation, std::string_view host_path) {
  // EAGAIN and EWOULDBLOCK may be one value, so they cannot both be cases.
  if (error_number == EAGAIN || error_number == EWOULDBLOCK) return code::permission_denied;
  switch (error_number) {
    case ENOENT:
      if (operation == FileOperation::search) return code::path_not_found;
      return directory_exists(host_path) ? code::file_not_found : code::path_not_found;
    case ENOTDIR:
    case ELOOP: return code::path_not_found;
    case ENAMETOOLONG: return code::bad_file_name;
    case EACCES:
    case EPERM:
    case EISDIR: return code::path_file_access_error;
    // A write-protected disk, or a sharing or lock conflict.
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case EDEADLK:
    case ENOLCK: return code::permission_denied;
    case ENOMEM: return code::out_of_memory;
    case ENXIO:
    case ENODEV: return code::device_unavailable;
#ifdef ENOMEDIUM
    case ENOMEDIUM: return code::disk_not_ready;
#endif
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE: return code::disk_media_error;
#endif
    // Read and data errors of the device.
    case EIO:
    case EOVERFLOW:
    case EFBIG:
#ifdef EUCLEAN
    case EUCLEAN:
#endif
    case EBADMSG: return code::device_io_error;
    default: return fallback_code(operation);
  }
}

}  // namespace

console::Failure host_failure(int error_number, FileOperation operation, std::string_view host_path) {
  return console::Failure(failure_code(error_number, operation, host_path));
}

}  // namespace platform
