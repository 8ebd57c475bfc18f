// Paths as the Windows file API takes them. A call given a plain path takes
// at most 260 characters (MAX_PATH) of it, unless the system grants the
// manifest's long path support, which older systems, and wine, do not; the
// extended form (\\?\C:\..., \\?\UNC\server\share\...) has no such limit
// anywhere. A path goes in that form only once its full form comes near
// the limit, so that every shorter one reaches the system exactly as it was
// given, device names and all.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `path` (UTF-8, relative or absolute) in UTF-16, in its full extended form
// when it is too long for the plain one.
std::wstring api_path(std::string_view path);
// The same for a path in UTF-16.
std::wstring api_path(std::wstring path);

}  // namespace platform
