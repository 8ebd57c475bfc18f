// The system's file names and where they lie on the host.
//
// A name is checked by the DOS rules first: an optional drive (only C:, the
// current one, exists), parts of up to 8 characters with an optional dot and
// up to 3 more, "\" or "/" between parts, no forbidden characters, at most
// 129 characters once completed as "C:\..." . The working directory is the
// root of drive C:, so no name can reach above it.
//
// Only then is the name mapped to a host path, relative to the working
// directory: each part names the entry of that exact name, or else the entry
// that equals it ignoring case (the smallest such name, so the choice is
// stable). Host entries whose names are not DOS names (dot-files among them)
// cannot be named and are invisible to wildcards.
//
// Every function here raises console::Failure; none returns an error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace console {

enum class Wildcards { refused, allowed };

// A name that passed the rules. Parts are in 8.3 form (the inserted dot in
// place, extension characters past the third dropped, a trailing dot gone)
// and keep the case they were given in.
struct DosName {
  std::vector<std::string> directories;  // below the root, "." and ".." resolved
  std::string last;                      // empty when the name is a directory itself
  bool has_wildcards = false;            // "*" or "?" in `last`

  // Drive, directory and name, letters in upper case: "C:\LOGS\CALLERS.LOG".
  std::string full_name() const;
};

// Applies the rules. An empty name, a forbidden character, a part against
// the 8.3 form, ".." above the root, a completed name over 129 characters
// or a wildcard where none is allowed (always in a directory part): "Bad
// file name". A drive other than C:: "Device unavailable".
DosName check_dos_name(std::string_view name, Wildcards wildcards);

// The 8.3 form of one part (not "." or ".."): empty when the part breaks
// the rules. Characters are not checked here.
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

// The host directory of the name's directory parts ("" for the root).
// A part that names no directory: "Path not found".
std::string host_directory(const DosName& name);

// The host entry in `host_dir` that the part `dos_part` names, or the part
// itself when the directory holds none (so that opening it finds no file).
std::string host_entry(std::string_view host_dir, std::string_view dos_part);

// `entry` inside `host_dir`, as a path relative to the working directory.
std::string host_join(std::string_view host_dir, std::string_view entry);

// The entries of `host_dir` that the pattern (8.3 form) matches, in the
// order the host lists them; only DOS names are seen.
std::vector<std::string> host_matches(std::string_view host_dir, std::string_view pattern);

// The host path, relative to the working directory, that a name without
// wildcards stands for. The name's directories must exist; its last part
// need not.
std::string host_path(const DosName& name);
std::string host_path(std::string_view name);

}  // namespace console
