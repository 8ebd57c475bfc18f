// Win32 error codes to the system's failure codes. Device trouble maps the
// same way for every operation; a plain refusal falls back to the
// operation's own failure.
#include "windows/host_errors.h"

namespace platform {

namespace code = console::code;

namespace {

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

int failure_code(DWORD error, FileOperation operation) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return operation == FileOperation::search ? code::path_not_found : code::file_not_found;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME: return code::path_not_found;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return code::bad_file_name;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_DELETE_PENDING: return code::path_file_access_error;
    // A sharing or lock conflict, or a write-protected disk.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_BUFFER_EXCEEDED:
    case ERROR_WRITE_PROTECT:
    case ERROR_DRIVE_LOCKED:
    case ERROR_USER_MAPPED_FILE: return code::permission_denied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return code::out_of_memory;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NETNAME_DELETED:
    case ERROR_REM_NOT_LIST: return code::device_unavailable;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE: return code::disk_not_ready;
    case ERROR_NOT_DOS_DISK:
    case ERROR_WRONG_DISK:
    case ERROR_UNRECOGNIZED_MEDIA: return code::disk_media_error;
    // Read and data errors of the device.
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT: return code::device_io_error;
    default: return fallback_code(operation);
  }
}

}  // namespace

console::Failure host_failure(DWORD error, FileOperation operation) {
  return console::Failure(failure_code(error, operation));
}

console::Failure last_host_failure(FileOperation operation) { return host_failure(GetLastError(), operation); }

}  // namespace platform
