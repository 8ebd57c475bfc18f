// Text between the system's narrow strings and the Windows API's UTF-16:
// host paths and the environment are UTF-8 in the program and UTF-16 at the
// API. A sequence that is not UTF-8 becomes U+FFFD, which names no file the
// program could have been given.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

}  // namespace platform
