#include "windows/environment.h"

#include <windows.h>

#include "windows/wide_text.h"

namespace platform {

std::optional<std::string> environment_variable(std::string_view name) {
  const std::wstring wide_name = to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD size =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    // An empty value is 0 too, without the error.
    if (size == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // Too small: `size` is what it takes, the terminating zero included.
    if (size < value.size()) {
      value.resize(size);
      return to_utf8(value);
    }
    value.resize(size);
  }
}

}  // namespace platform
