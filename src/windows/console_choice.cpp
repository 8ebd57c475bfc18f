#include "windows/console_choice.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "console/setting_value.h"

namespace platform {

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool wants_virtual_terminal() {
  const char* choice = std::getenv("ZURORA_CONSOLE");
  if (choice != nullptr && std::strcmp(choice, "cells") == 0) return false;
  if (choice != nullptr && std::strcmp(choice, "vt") == 0) return true;
  return !under_wine();
}

std::string console_choice_fault() {
  const char* choice = std::getenv("ZURORA_CONSOLE");
  if (choice == nullptr || *choice == '\0' || std::strcmp(choice, "vt") == 0 ||
      std::strcmp(choice, "cells") == 0)
    return {};
  return "ZURORA_CONSOLE: " + console::quoted_value(choice) +
         ": it takes vt or cells; unset it for the default";
}

}  // namespace platform
