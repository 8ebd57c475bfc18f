/*
 * Gives each known failure code its fixed text through a single switch.
 */
#include "console/failure.h"

namespace console {

// Each result views a string literal, so it lasts for the whole run and its data ends in a null
// byte. Failure::what passes that data on as a C string, which a text built at run time would
// break.
std::string_view failure_message(int failure_code) noexcept {
  switch (failure_code) {
    case code::illegal_function_call: return "Illegal function call";
    case code::out_of_memory: return "Out of memory";
    case code::out_of_string_space: return "Out of string space";
    case code::device_timeout: return "Device timeout";
    case code::device_fault: return "Device fault";
    case code::out_of_paper: return "Out of paper";
    case code::bad_file_name_or_number: return "Bad file name or number";
    case code::file_not_found: return "File not found";
    case code::file_already_open: return "File already open";
    case code::device_io_error: return "Device I/O error";
    case code::input_past_end: return "Input past end of file";
    case code::bad_file_name: return "Bad file name";
    case code::device_unavailable: return "Device unavailable";
    case code::permission_denied: return "Permission denied";
    case code::disk_not_ready: return "Disk not ready";
    case code::disk_media_error: return "Disk-media error";
    case code::path_file_access_error: return "Path/File access error";
    case code::path_not_found: return "Path not found";
    // A code without a case, such as 6, ends here; a new code in failure.h needs its own case
    // above.
    default: return "Unprintable error";
  }
}

}  // namespace console
