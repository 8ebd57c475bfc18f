// The system's file names and where they lie on the host.
//
// A name is checked by the DOS rules first: an optional drive (C:, the
// current one, and the letters the drive map adds), parts of up to 8
// characters with an optional dot and up to 3 more, "\" or "/" between
// parts, no forbidden characters, at most 129 characters as given (with
// "C:\" before a relative name). ".." never climbs above its drive's root.
//
// Only then is the name mapped to a host path. A name on the current drive
// that does not begin with a separator lies under the working directory and
// maps to a path relative to it; any other name starts at its drive's root
// folder (drive_map.h). A relative name whose ".." climbs above the working
// directory goes from the working directory's place on its drive, the
// current directory of the drive, as far up as the drive's root folder.
// Each part names the entry of that exact name, or else the entry that
// equals it ignoring case (the smallest such name, so the choice is
// stable). Host entries whose names are not DOS names (dot-files among
// them) cannot be named and are invisible to wildcards.
//
// Every function here raises console::Failure; none returns an error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace console {

enum class Wildcards { refused, allowed };

// A name that passed the rules. Parts are in 8.3 form (the inserted dot in
// place, extension characters past the third dropped, a trailing dot and
// the blanks that end each field gone) and keep the case they were given in.
struct DosName {
  char drive = 'C';        // upper case
  bool from_root = false;  // false: from the working directory
  // The folders a relative name climbs above the working directory first,
  // with its leading "..".
  std::size_t climbs = 0;
  std::vector<std::string> directories;  // below the start, "." and ".." resolved
  std::string last;                      // empty when the name is a directory itself
  bool has_wildcards = false;            // "*" or "?" in `last`

  // Drive, directory and name, letters in upper case: "C:\LOGS\CALLERS.LOG"
  // from the root, "C:LOGS\CALLERS.LOG" under the working directory,
  // "C:..\UP.LOG" above it.
  std::string full_name() const;
};

// Applies the rules. An empty name, a forbidden character, a part against
// the 8.3 form, ".." above a root, a name over 129 characters or a
// wildcard where none is allowed (always in a directory part): "Bad file
// name". A drive the map does not have: "Device unavailable".
DosName check_dos_name(std::string_view name, Wildcards wildcards);

// The 8.3 form of one part (not "." or ".."): empty when the part breaks
// the rules. Blanks at the end of the name or the extension are padding, as
// in a DOS directory entry, and go. Characters are not checked here.
std::string dos_part(std::string_view part);

// True when a host entry name is a DOS name as it stands, so that the
// system can see it: no dot first, only allowed characters, no wildcard or
// blank, and already in 8.3 form.
bool is_dos_entry_name(std::string_view entry);

// The DOS match of a pattern against an entry name, both in 8.3 form: the
// name and the extension are matched as fields of 8 and 3 characters, "?"
// matches any character or none, "*" matches the rest of its field, and
// letters match in either case. So "*" alone matches only names without an
// extension, and "*.*" matches every name.
bool dos_name_matches(std::string_view pattern, std::string_view entry);

// The host directory of the name's directory parts: "" for the working
// directory itself, else a path relative to it or an absolute one. A drive
// whose root folder is missing: "Device unavailable"; a part that names no
// directory: "Path not found"; a climb above the drive's root folder (or
// out of a working directory that lies outside it): "Bad file name".
std::string host_directory(const DosName& name);

// The host entry in `host_dir` that the part `dos_part` names, or the part
// itself when the directory holds none (so that opening it finds no file).
std::string host_entry(std::string_view host_dir, std::string_view dos_part);

// `entry` inside `host_dir`.
std::string host_join(std::string_view host_dir, std::string_view entry);

// The entries of `host_dir` that the pattern (8.3 form) matches, in the
// order the host lists them; only DOS names are seen.
std::vector<std::string> host_matches(std::string_view host_dir, std::string_view pattern);

// The host path that a name without wildcards stands for. The name's
// directories must exist; its last part need not.
std::string host_path(const DosName& name);
std::string host_path(std::string_view name);

}  // namespace console
