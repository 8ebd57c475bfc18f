/*
 * Chooses the way of drawing from ZURORA_CONSOLE, or else by whether wine is running; a value that
 * is neither vt nor cells gets the default too, and only console_choice_fault() reports it.
 */
#include "windows/console_choice.h"

#include <windows.h>

#include "console/setting_value.h"
#include "windows/environment.h"

namespace platform {

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function; Windows' own does not.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool wants_virtual_terminal() {
  const std::optional<std::string> choice = environment_variable("ZURORA_CONSOLE");
  if (choice == "cells") return false;
  if (choice == "vt") return true;
  return !under_wine();
}

std::string console_choice_fault() {
  const std::optional<std::string> choice = environment_variable("ZURORA_CONSOLE");
  // Case counts: "VT" is refused, while an empty value passes as unset does.
  if (!choice || choice->empty() || choice == "vt" || choice == "cells") return {};
  return "ZURORA_CONSOLE: " + console::quoted_value(*choice) +
         ": it takes vt or cells; unset it for the default";
}

}  // namespace platform
