#include "windows/console_choice.h"

#include <windows.h>

#include "windows/environment.h"

namespace platform {

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool wants_virtual_terminal() {
  const std::optional<std::string> choice = environment_variable("ZURORA_CONSOLE");
  if (choice == "cells") return false;
  if (choice == "vt") return true;
  return !under_wine();
}

}  // namespace platform
