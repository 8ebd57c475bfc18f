// Fuzz target for the DOS name rules and the wildcard match, on arbitrary
// bytes; nothing here touches the file system.
//
// A name that passes must come out in canonical form: "C:", a "\" when it
// starts at the root, else the ".." that climb above the working directory
// first, and parts in 8.3 form, upper case, that are DOS names
// themselves unless they hold a blank or (the last one only) wildcards;
// checking the full name again must give it back unchanged (but for a name
// of a drive's root or of the working directory itself). Wildcards refused or allowed
// must agree on every name without them. The input split at its
// first byte also gives a pattern and an entry for the match, which must
// agree with the plain rules: a name matches itself, "*.*" matches every
// name and "*" every name without an extension.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/dos_name.h"
#include "console/failure.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// The full name, or the failure code prefixed by a NUL (never in a name).
std::string outcome(std::string_view name, console::Wildcards wildcards) {
  try {
    return console::check_dos_name(name, wildcards).full_name();
  } catch (const console::Failure& failure) {
    return std::string(1, '\0') + std::to_string(failure.code());
  }
}

bool is_wild(std::string_view part) { return part.find_first_of("*?") != std::string_view::npos; }

void check_canonical(const std::string& full, bool wildcards_allowed) {
  require(full.rfind("C:", 0) == 0);
  const bool from_root = full.size() > 2 && full[2] == '\\';
  std::string_view rest = std::string_view(full).substr(from_root ? 3 : 2);
  bool climbing = !from_root;
  while (!rest.empty()) {
    const auto end = rest.find('\\');
    const std::string_view part = rest.substr(0, end);
    const bool last = end == std::string_view::npos;
    climbing = climbing && part == "..";
    if (climbing) {
      rest = last ? std::string_view{} : rest.substr(end + 1);
      continue;
    }
    require(console::dos_part(part) == part);
    if (is_wild(part)) {
      require(last && wildcards_allowed);
    } else {
      require(console::is_dos_entry_name(part) == (part.find(' ') == std::string_view::npos));
      require(console::dos_name_matches(part, part));
    }
    for (const char c : part) require(c < 'a' || c > 'z');
    rest = last ? std::string_view{} : rest.substr(end + 1);
  }
  // The root itself or the working directory itself is no name to give:
  // it has no part. A relative name counts with a "\" before it.
  if (full.size() + (from_root ? 0 : 1) <= 129 && full != "C:\\" && full != "C:") {
    require(outcome(full, wildcards_allowed ? console::Wildcards::allowed : console::Wildcards::refused) == full);
  }
}

void check_match(std::string_view pattern, std::string_view entry) {
  const std::string pattern_part = console::dos_part(pattern);
  if (!pattern_part.empty()) (void)console::dos_name_matches(pattern_part, entry);
  if (!console::is_dos_entry_name(entry)) return;
  require(console::dos_name_matches(entry, entry));
  require(console::dos_name_matches("*.*", entry));
  require(console::dos_name_matches("????????.???", entry));
  require(console::dos_name_matches("*", entry) == (entry.find('.') == std::string_view::npos));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string refused = outcome(bytes, console::Wildcards::refused);
  const std::string allowed = outcome(bytes, console::Wildcards::allowed);
  if (!is_wild(bytes)) require(refused == allowed);
  if (!refused.empty() && refused[0] != '\0') check_canonical(refused, false);
  if (!allowed.empty() && allowed[0] != '\0') check_canonical(allowed, true);

  (void)console::dos_part(bytes);
  if (!bytes.empty()) {
    const std::size_t split = static_cast<unsigned char>(bytes[0]) % bytes.size();
    check_match(bytes.substr(1, split), bytes.substr(1 + split));
  }
  check_match("", bytes);
  return 0;
}
