/*
 * Takes the running executable's full path, cuts it after the last separator, converts that folder
 * to UTF-8 and puts the name behind it unchanged; without a usable path the bare name goes back.
 */
#include "windows/bundled_programs.h"

#include <windows.h>

#include <vector>

namespace platform {

std::string bundled_program_path(std::string_view name) {
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A length that fills the buffer means the path was cut short.
  if (n == 0 || n >= buffer.size()) return std::string(name);
  std::wstring exe(buffer.data(), n);
  const auto slash = exe.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::string(name);
  const std::wstring folder = exe.substr(0, slash + 1);
  const int size = WideCharToMultiByte(CP_UTF8, 0, folder.data(), static_cast<int>(folder.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, folder.data(), static_cast<int>(folder.size()), out.data(), size, nullptr, nullptr);
  return out + std::string(name);
}

}  // namespace platform
