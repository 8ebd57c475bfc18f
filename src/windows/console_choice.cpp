/*
 * Picks the way of drawing: an exact, case-sensitive setting decides, and anything else, unset
 * included, leaves it to whether ntdll exports Wine's version function.
 */
#include "windows/console_choice.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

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

}  // namespace platform
