/*
 * Turns the drive list from the environment into a table of 26 optional folders, one slot per
 * letter, and holds the program's single copy of it. Parsing builds a separate map, which replaces
 * the program's only when no fault was found, so a bad value leaves the earlier map in force.
 * Lookups go through drive_map() and root().
 */
#include "console/drive_map.h"

#include <cstdlib>

#include "console/setting_value.h"

namespace console {
namespace {

int index_of(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

DriveMap& program_map() {
  // Built on the first call, so it is ready however early another source asks for it.
  static DriveMap map;
  return map;
}

}  // namespace

DriveMap::DriveMap() { roots_[index_of(current_drive)] = "/"; }

const std::string* DriveMap::root(char letter) const {
  const int index = index_of(letter);
  if (index < 0 || !roots_[index]) return nullptr;
  // Points into this map: good only until the map is assigned to or destroyed.
  return &*roots_[index];
}

DriveMap::Parsed DriveMap::parse(std::string_view value) {
  Parsed out;
  // Letters seen in this value; roots_ cannot tell, since C: is filled from the start and "C=/srv"
  // must replace it.
  std::array<bool, 26> given{};
  const auto fail = [&out](std::string text) {
    out.fault = std::string(drive_map_variable) + ": " + std::move(text);
    return out;
  };
  while (!value.empty()) {
    const auto comma = value.find(',');
    const std::string_view entry = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    // For "C=/srv," the rest is now empty and the loop would end without noticing the comma.
    if (comma != std::string_view::npos && value.empty()) return fail("a comma with no entry after it");

    const auto equals = entry.find('=');
    if (equals == std::string_view::npos)
      return fail(quoted_value(entry) + " is not letter=folder, as in D=/mnt/mail");
    const std::string_view letter = entry.substr(0, equals);
    std::string folder(entry.substr(equals + 1));
    if (letter.size() != 1 || index_of(letter[0]) < 0)
      return fail(quoted_value(entry) + ": a drive is one letter, A to Z");
    const int index = index_of(letter[0]);
    const char drive = static_cast<char>('A' + index);
    if (folder.empty()) return fail(quoted_value(entry) + ": no folder for " + drive + ":");
    if (folder.front() != '/')
      return fail(quoted_value(entry) + ": the folder must be absolute, beginning with /");
    // "C=/srv;D=/mnt" is one folder, not two entries.
    if (folder.find_first_of("=;") != std::string::npos)
      return fail(quoted_value(entry) +
                  ": a folder may not hold = or ; (entries are separated by commas)");
    if (given[index]) return fail(std::string(1, drive) + ": is mapped twice");
    given[index] = true;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // "d=/mnt/mail/" ends up in slot 3 as "/mnt/mail".
    out.map.roots_[index] = std::move(folder);
  }
  return out;
}

const DriveMap& drive_map() { return program_map(); }

void set_drive_map(const DriveMap& map) { program_map() = map; }

std::string drive_map_from_environment() {
  const char* value = std::getenv(drive_map_variable);
  // An unset variable leaves the map untouched, while an empty one installs the defaults.
  if (value == nullptr) return {};
  DriveMap::Parsed parsed = DriveMap::parse(value);
  if (parsed.fault.empty()) set_drive_map(parsed.map);
  return parsed.fault;
}

}  // namespace console
