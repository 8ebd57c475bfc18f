#include "windows/api_path.h"

#include <windows.h>

#include "windows/wide_text.h"

namespace platform {

namespace {

// The longest full path that every file call takes in the plain form: a
// folder to be searched or made has to leave room for an 8.3 name in it.
constexpr std::size_t plain_limit = MAX_PATH - 12;

constexpr std::wstring_view extended_prefix = L"\\\\?\\";
constexpr std::wstring_view device_prefix = L"\\\\.\\";
constexpr std::wstring_view share_prefix = L"\\\\";

}  // namespace

std::wstring api_path(std::string_view path) { return api_path(to_wide(path)); }

std::wstring api_path(std::wstring path) {
  if (path.starts_with(extended_prefix) || path.starts_with(device_prefix)) return path;
  // The full form: the working directory before a relative path, "/" as
  // "\", "." and ".." resolved, as the system itself would make it.
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  if (full.size() < plain_limit) return path;
  if (full.starts_with(extended_prefix) || full.starts_with(device_prefix)) return full;
  if (full.starts_with(share_prefix))
    return std::wstring(extended_prefix) + L"UNC\\" + full.substr(share_prefix.size());
  return std::wstring(extended_prefix) + full;
}

}  // namespace platform
