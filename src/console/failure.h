// Failures: what a failing console, file, printer or interpreter operation
// raises. Only the command loop catches them; the message is written only
// when nothing catches a failure.
#pragma once

#include <exception>
#include <string_view>

namespace console {

namespace code {
inline constexpr int illegal_function_call = 5;
inline constexpr int out_of_memory = 7;
inline constexpr int out_of_string_space = 14;
inline constexpr int device_timeout = 24;
inline constexpr int device_fault = 25;
inline constexpr int out_of_paper = 27;
inline constexpr int bad_file_name_or_number = 52;
inline constexpr int file_not_found = 53;
inline constexpr int file_already_open = 55;
inline constexpr int device_io_error = 57;
inline constexpr int input_past_end = 62;
inline constexpr int bad_file_name = 64;
inline constexpr int device_unavailable = 68;
inline constexpr int permission_denied = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media_error = 72;
inline constexpr int path_file_access_error = 75;
inline constexpr int path_not_found = 76;
}  // namespace code

// The fixed message of a failure code; "Unprintable error" for a code the
// system does not know.
std::string_view failure_message(int code) noexcept;

class Failure : public std::exception {
 public:
  explicit Failure(int failure_code) noexcept : code_(failure_code) {}
  int code() const noexcept { return code_; }
  std::string_view message() const noexcept { return failure_message(code_); }
  const char* what() const noexcept override { return failure_message(code_).data(); }

 private:
  int code_;
};

// Ctrl-C or Ctrl-Break at a prompt: not a failure; it ends the program
// after "*Break*" (caught outside the command loop).
struct Break {};

// Standard input is redirected and has ended while the program waits for a
// key: the program ends at once with status 0.
struct InputEnded {};

}  // namespace console
