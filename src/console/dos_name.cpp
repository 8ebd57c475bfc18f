// The DOS name rules and their mapping onto the host's file system. Texts
// are byte strings; only ASCII letters have a case.
#include "console/dos_name.h"

#include <optional>

#include "console/failure.h"
#include "console/host_files.h"

namespace console {

namespace {

constexpr std::size_t max_full_name = 129;
constexpr std::size_t name_field = 8;
constexpr std::size_t extension_field = 3;

[[noreturn]] void bad_name() { throw Failure(code::bad_file_name); }

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool is_wildcard(char c) { return c == '*' || c == '?'; }

bool is_forbidden(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20) return true;
  switch (c) {
    case '"': case '+': case ',': case ':': case ';': case '<':
    case '=': case '>': case '[': case ']': case '|': return true;
    default: return false;
  }
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// The name and extension fields of a part in 8.3 form, padded with blanks;
// "*" fills the rest of its field with "?".
std::string fields(std::string_view part) {
  std::string out(name_field + extension_field, ' ');
  const auto dot = part.find('.');
  const std::string_view name = part.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : part.substr(dot + 1);
  const auto fill = [&out](std::string_view field, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < field.size() && i < width; ++i) {
      if (field[i] == '*') {
        for (std::size_t j = i; j < width; ++j) out[at + j] = '?';
        return;
      }
      out[at + i] = field[i];
    }
  };
  fill(name, 0, name_field);
  fill(extension, name_field, extension_field);
  return out;
}

enum class Want { directory, anything };

// Whether an entry exists (and is a directory, when that is wanted): a
// link that leads nowhere still counts as an entry of its own.
bool entry_fits(const std::string& path, Want want) {
  if (want == Want::directory) return host::kind(path) == host::Kind::directory;
  return host::kind(path, /*follow_links=*/false) != host::Kind::missing;
}

// The entry of `host_dir` that `part` names: the exact name, else the
// smallest name equal to it ignoring case.
std::optional<std::string> find_entry(std::string_view host_dir, std::string_view part, Want want) {
  if (entry_fits(host_join(host_dir, part), want)) return std::string(part);
  std::optional<std::string> found;
  for (std::string& name : host::list(std::string(host_dir))) {
    // Dot-files are hidden; a part never begins with a dot anyway.
    if (name.empty() || name.front() == '.' || !equal_ignoring_case(name, part)) continue;
    if (found && *found <= name) continue;
    if (entry_fits(host_join(host_dir, name), want)) found = std::move(name);
  }
  return found;
}

}  // namespace

std::string DosName::full_name() const {
  std::string out{drive, ':'};
  if (from_root) out += '\\';
  bool first = true;
  for (std::size_t i = 0; i < climbs; ++i) {
    out += first ? ".." : "\\..";
    first = false;
  }
  for (const auto& directory : directories) {
    if (!first) out += '\\';
    out += upper(directory);
    first = false;
  }
  if (!last.empty()) out += (first ? "" : "\\") + upper(last);
  return out;
}

std::string dos_part(std::string_view part) {
  if (part.empty() || part.front() == '.') return {};
  std::string name;
  std::string extension;
  bool in_extension = false;
  for (const char c : part) {
    if (c == '.') {
      if (in_extension) return {};
      in_extension = true;
      continue;
    }
    // A ninth character starts the extension as if a dot stood before it.
    if (!in_extension && name.size() == name_field) in_extension = true;
    if (!in_extension) {
      name += c;
    } else if (extension.size() < extension_field) {
      extension += c;
    }
  }
  // Blanks that end a field are its padding ("MLOG    " is MLOG).
  const auto trim = [](std::string& field) { field.erase(field.find_last_not_of(' ') + 1); };
  trim(name);
  trim(extension);
  if (name.empty()) return {};
  return extension.empty() ? name : name + '.' + extension;
}

DosName check_dos_name(std::string_view name, Wildcards wildcards) {
  if (name.empty()) bad_name();
  std::string_view rest = name;
  DosName out;
  out.drive = host::current_drive();
  if (rest.size() >= 2 && rest[1] == ':' && upper(rest[0]) >= 'A' && upper(rest[0]) <= 'Z') {
    if (!host::has_drive(rest[0])) throw Failure(code::device_unavailable);
    out.drive = upper(rest[0]);
    rest.remove_prefix(2);
  }
  for (const char c : rest) {
    if (is_forbidden(c) || (wildcards == Wildcards::refused && is_wildcard(c))) bad_name();
  }
  // The completed name is "C:" and the rest, with "\" before a relative rest.
  const bool absolute = !rest.empty() && is_separator(rest.front());
  if (2 + (absolute ? 0 : 1) + rest.size() > max_full_name) bad_name();
  if (absolute) rest.remove_prefix(1);
  // Only the current drive has a current directory of its own, the working
  // directory; on every other drive a relative name starts at the root.
  out.from_root = absolute || out.drive != host::current_drive();

  std::vector<std::string_view> parts;
  while (true) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    // An empty part: a doubled or trailing separator, or no name at all.
    if (end == 0) bad_name();
    parts.push_back(rest.substr(0, end));
    if (end == rest.size()) break;
    rest.remove_prefix(end + 1);
  }

  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool is_last = i + 1 == parts.size();
    if (part == ".") continue;
    if (part == "..") {
      if (!out.directories.empty())
        out.directories.pop_back();
      else if (out.from_root)
        bad_name();
      else
        ++out.climbs;  // how far is the host's to say: the working directory's place
      continue;
    }
    std::string normal = dos_part(part);
    if (normal.empty()) bad_name();
    const bool wild = normal.find_first_of("*?") != std::string::npos;
    if (is_last) {
      out.has_wildcards = wild;
      out.last = std::move(normal);
    } else {
      if (wild) bad_name();
      out.directories.push_back(std::move(normal));
    }
  }
  // A name ending in "." or ".." keeps `last` empty: it names that directory.
  return out;
}

bool is_dos_entry_name(std::string_view entry) {
  for (const char c : entry) {
    // A blank is padding in a DOS name field, so a host name holding one
    // cannot be told from others ("A .B" from "A.B"): it stays unseen.
    if (is_forbidden(c) || is_wildcard(c) || is_separator(c) || c == ' ') return false;
  }
  const std::string normal = dos_part(entry);
  return !normal.empty() && normal == entry;
}

bool dos_name_matches(std::string_view pattern, std::string_view entry) {
  const std::string want = fields(pattern);
  const std::string have = fields(entry);
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != '?' && upper(want[i]) != upper(have[i])) return false;
  }
  return true;
}

std::string host_join(std::string_view host_dir, std::string_view entry) { return host::join(host_dir, entry); }

std::string host_directory(const DosName& name) {
  std::string out;
  if (name.from_root || name.climbs > 0) {
    // A drive whose folder is not there (yet) does not exist.
    std::optional<std::string> root = host::drive_root(name.drive);
    if (!root) throw Failure(code::device_unavailable);
    out = std::move(*root);
  }
  if (name.climbs > 0) {
    // From the drive's root down to the working directory, less the
    // folders climbed.
    const std::optional<std::vector<std::string>> current = host::current_directory();
    if (!current || name.climbs > current->size()) bad_name();
    for (std::size_t i = 0; i < current->size() - name.climbs; ++i)
      out = host_join(out, (*current)[i]);
  }
  for (const auto& part : name.directories) {
    const auto entry = find_entry(out, part, Want::directory);
    if (!entry) throw Failure(code::path_not_found);
    out = host_join(out, *entry);
  }
  return out;
}

std::string host_entry(std::string_view host_dir, std::string_view dos_part) {
  auto entry = find_entry(host_dir, dos_part, Want::anything);
  return entry ? std::move(*entry) : std::string(dos_part);
}

std::vector<std::string> host_matches(std::string_view host_dir, std::string_view pattern) {
  std::vector<std::string> out;
  for (std::string& name : host::list(std::string(host_dir))) {
    if (is_dos_entry_name(name) && dos_name_matches(pattern, name)) out.push_back(std::move(name));
  }
  return out;
}

std::string host_path(const DosName& name) {
  const std::string directory = host_directory(name);
  if (name.last.empty()) return directory.empty() ? std::string(".") : directory;
  return host_join(directory, host_entry(directory, name.last));
}

std::string host_path(std::string_view name) { return host_path(check_dos_name(name, Wildcards::refused)); }

}  // namespace console
