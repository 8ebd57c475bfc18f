/*
 * Turns a list of letter=folder entries into a table of 26 optional folders, one slot per letter,
 * and holds the program's one copy of that table. parse fills a table of its own and returns it
 * beside a fault line; drive_map_from_environment installs it only when that line is empty, so a
 * bad value leaves the table in use as it was. root hands out a pointer into the table it is
 * called on, so a pointer taken before set_drive_map must not be kept past it.
 */
#include "console/drive_map.h"

#include <cstdlib>

namespace console {
namespace {

int index_of(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

DriveMap& program_map() {
  // Built on the first call, so a lookup made while other statics are still being set up already
  // finds C: mapped.
  static DriveMap map;
  return map;
}

// The length of the UTF-8 character at the start of `text` that is no
// control, 0 when there is none there.
std::size_t printable_utf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead >= 0x20 && lead < 0x7f) return 1;
  std::size_t size = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                     : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
  // The length test must come before the bytes after the lead are looked at: a character cut off
  // at the end of the text would otherwise be read past its end.
  if (size == 0 || text.size() < size) return 0;
  for (std::size_t i = 1; i < size; ++i)
    if ((byte(i) & 0xc0) != 0x80) return 0;
  if (lead == 0xc2 && byte(1) < 0xa0) return 0;  // U+0080 to U+009F, the C1 controls
  if ((lead == 0xe0 && byte(1) < 0xa0) || (lead == 0xf0 && byte(1) < 0x90) || (lead == 0xf4 && byte(1) > 0x8f))
    return 0;  // overlong or beyond U+10FFFF
  return size;
}

// The value as the message shows it: a control byte, or a byte that is not
// part of a UTF-8 character, as \xHH, so that nothing in it reaches the
// terminal as a control.
std::string quoted(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  while (!text.empty()) {
    // A backslash is printable but takes the lower branch and is doubled, so that a single one in
    // the output can only start an escape. Byte 0x1B comes out as \x1B.
    if (const std::size_t size = printable_utf8(text); size > 0 && text[0] != '\\') {
      out.append(text.substr(0, size));
      text.remove_prefix(size);
      continue;
    }
    const auto b = static_cast<unsigned char>(text[0]);
    if (b == '\\') {
      out += "\\\\";
    } else {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    }
    // Just one byte goes, so the next one is tried again as the start of a character.
    text.remove_prefix(1);
  }
  return out + "\"";
}

}  // namespace

DriveMap::DriveMap() { roots_[index_of(current_drive)] = "/"; }

const std::string* DriveMap::root(char letter) const {
  const int index = index_of(letter);
  // The sign is tested first, since -1 must not index the array.
  if (index < 0 || !roots_[index]) return nullptr;
  return &*roots_[index];
}

DriveMap::Parsed DriveMap::parse(std::string_view value) {
  Parsed out;
  // Kept apart from the slots, because C: is filled from the start and its first entry must not
  // count as a duplicate.
  std::array<bool, 26> given{};
  // The result still carries the entries accepted before the fault, so callers test fault before
  // they use map.
  const auto fail = [&out](std::string text) {
    out.fault = std::string(drive_map_variable) + ": " + std::move(text);
    return out;
  };
  while (!value.empty()) {
    const auto comma = value.find(',');
    const std::string_view entry = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    // After "D=/a," the rest is empty and the loop would simply end, so the trailing comma has to
    // be caught here.
    if (comma != std::string_view::npos && value.empty()) return fail("a comma with no entry after it");

    // The first "=" divides the entry: "D=/a=b" gives the folder "/a=b".
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) return fail(quoted(entry) + " is not letter=folder, as in D=/mnt/mail");
    const std::string_view letter = entry.substr(0, equals);
    std::string folder(entry.substr(equals + 1));
    if (letter.size() != 1 || index_of(letter[0]) < 0)
      return fail(quoted(entry) + ": a drive is one letter, A to Z");
    const int index = index_of(letter[0]);
    const char drive = static_cast<char>('A' + index);
    if (folder.empty()) return fail(quoted(entry) + ": no folder for " + drive + ":");
    if (folder.front() != '/') return fail(quoted(entry) + ": the folder must be absolute, beginning with /");
    if (given[index]) return fail(std::string(1, drive) + ": is mapped twice");
    given[index] = true;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    out.map.roots_[index] = std::move(folder);
  }
  return out;
}

const DriveMap& drive_map() { return program_map(); }

void set_drive_map(const DriveMap& map) { program_map() = map; }

std::string drive_map_from_environment() {
  const char* value = std::getenv(drive_map_variable);
  if (value == nullptr) return {};
  DriveMap::Parsed parsed = DriveMap::parse(value);
  if (parsed.fault.empty()) set_drive_map(parsed.map);
  return parsed.fault;
}

}  // namespace console
