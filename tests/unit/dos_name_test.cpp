// The DOS name rules and the wildcard match. (Their mapping onto the Linux
// host: tests/posix/dos_name_host_test.cpp.)
#include "console/dos_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "console/failure.h"
#include "support/board.h"

namespace {

using console::Wildcards;

// A name's full name, or the failure code it raises.
std::variant<std::string, int> check(std::string_view name, Wildcards wildcards) {
  try {
    return console::check_dos_name(name, wildcards).full_name();
  } catch (const console::Failure& failure) {
    return failure.code();
  }
}

int code_of(std::variant<std::string, int> result) { return std::holds_alternative<int>(result) ? std::get<int>(result) : 0; }

// A relative name of exactly `length` characters: directory parts of 8
// letters and a last part of 1 to 9 characters.
std::string name_of_length(std::size_t length) {
  std::string name;
  while (length - name.size() > 9) name += "ABCDEFGH\\";
  const std::size_t rest = length - name.size();
  name += rest == 9 ? std::string("ABCDEF.TX") : std::string(rest, 'F');
  return name;
}

struct RuleCase {
  const char* name;
  Wildcards wildcards;
  const char* full_name;  // nullptr when the name fails
  int code;
};

const RuleCase rule_cases[] = {
    {"callers.log", Wildcards::refused, "C:CALLERS.LOG", 0},
    {"C:callers.log", Wildcards::refused, "C:CALLERS.LOG", 0},
    {"c:\\logs\\callers.log", Wildcards::refused, "C:\\LOGS\\CALLERS.LOG", 0},
    {"logs/callers.log", Wildcards::refused, "C:LOGS\\CALLERS.LOG", 0},
    {"/logs\\callers.log", Wildcards::refused, "C:\\LOGS\\CALLERS.LOG", 0},
    // 8.3: the ninth character starts the extension; a fourth is dropped.
    {"ABCDEFGH.TXT", Wildcards::refused, "C:ABCDEFGH.TXT", 0},
    {"ABCDEFGHIJ", Wildcards::refused, "C:ABCDEFGH.IJ", 0},
    {"ABCDEFGHIJKLM", Wildcards::refused, "C:ABCDEFGH.IJK", 0},
    {"A.LOGFILE", Wildcards::refused, "C:A.LOG", 0},
    {"longdirectory\\x", Wildcards::refused, "C:LONGDIRE.CTO\\X", 0},
    {"README.", Wildcards::refused, "C:README", 0},
    {"ABCDEFGHI.TXT", Wildcards::refused, nullptr, console::code::bad_file_name},  // inserted dot, then a second
    {"A.B.C", Wildcards::refused, nullptr, console::code::bad_file_name},
    {".profile", Wildcards::refused, nullptr, console::code::bad_file_name},
    {"...", Wildcards::refused, nullptr, console::code::bad_file_name},
    {"logs\\.x\\a", Wildcards::refused, nullptr, console::code::bad_file_name},
    // Characters that are allowed.
    {"!#$%&'()", Wildcards::refused, "C:!#$%&'()", 0},
    {"-@^_`{}~.\x80\xE1", Wildcards::refused, "C:-@^_`{}~.\x80\xE1", 0},
    // Blanks that end the name or the extension are padding.
    {"mlog   ", Wildcards::refused, "C:MLOG", 0},
    {"m.log   ", Wildcards::refused, "C:M.LOG", 0},
    {"ABCDEFGH   ", Wildcards::refused, "C:ABCDEFGH", 0},
    {"a b .l g ", Wildcards::refused, "C:A B.L G", 0},
    {"   ", Wildcards::refused, nullptr, console::code::bad_file_name},
    {" .log", Wildcards::refused, nullptr, console::code::bad_file_name},
    // Drives: without a map only the current one exists.
    {"D:x", Wildcards::refused, nullptr, console::code::device_unavailable},
    {"a:\\x", Wildcards::refused, nullptr, console::code::device_unavailable},
    {"z:*.*", Wildcards::allowed, nullptr, console::code::device_unavailable},
    {"1:x", Wildcards::refused, nullptr, console::code::bad_file_name},
    {"C:", Wildcards::refused, nullptr, console::code::bad_file_name},
    {"C:\\x:y", Wildcards::refused, nullptr, console::code::bad_file_name},
    // "." and "..": a relative name climbs from the working directory (how
    // far it may, its place on the drive says), a name from the root never
    // above it.
    {".\\x", Wildcards::refused, "C:X", 0},
    {"logs\\..\\x", Wildcards::refused, "C:X", 0},
    {"logs\\.", Wildcards::refused, "C:LOGS", 0},
    {".", Wildcards::refused, "C:", 0},
    {"..", Wildcards::refused, "C:..", 0},
    {"..\\up.log", Wildcards::refused, "C:..\\UP.LOG", 0},
    {"C:..\\up.log", Wildcards::refused, "C:..\\UP.LOG", 0},
    {"..\\..\\x.log", Wildcards::refused, "C:..\\..\\X.LOG", 0},
    {"..\\logs\\..\\..\\x", Wildcards::refused, "C:..\\..\\X", 0},
    {"../bbs/./up.log", Wildcards::refused, "C:..\\BBS\\UP.LOG", 0},
    {"logs\\..\\..\\x", Wildcards::refused, "C:..\\X", 0},
    {"\\..\\x", Wildcards::refused, nullptr, console::code::bad_file_name},
    {"C:\\..\\up.log", Wildcards::refused, nullptr, console::code::bad_file_name},
    {"\\.", Wildcards::refused, "C:\\", 0},
    // Empty parts.
    {"", Wildcards::refused, nullptr, console::code::bad_file_name},
    {"\\", Wildcards::refused, nullptr, console::code::bad_file_name},
    {"logs\\\\x", Wildcards::refused, nullptr, console::code::bad_file_name},
    {"logs\\", Wildcards::refused, nullptr, console::code::bad_file_name},
    // Wildcards: in the last part only, and only where they are allowed.
    {"*.LOG", Wildcards::allowed, "C:*.LOG", 0},
    {"logs\\c?llers.*", Wildcards::allowed, "C:LOGS\\C?LLERS.*", 0},
    {"ABCDEFGH*", Wildcards::allowed, "C:ABCDEFGH.*", 0},
    {"*.LOG", Wildcards::refused, nullptr, console::code::bad_file_name},
    {"CALLERS.LO?", Wildcards::refused, nullptr, console::code::bad_file_name},
    {"LOG*\\A.LOG", Wildcards::allowed, nullptr, console::code::bad_file_name},
    {"A.LOG\\x?", Wildcards::refused, nullptr, console::code::bad_file_name},
};

TEST(DosNameRules, Table) {
  for (const auto& c : rule_cases) {
    // Which drives exist is the host's to say: on Windows, the machine's own.
    if (c.code == console::code::device_unavailable && support::on_windows()) continue;
    SCOPED_TRACE(std::string("name \"") + c.name + "\"");
    const auto result = check(c.name, c.wildcards);
    if (c.full_name != nullptr) {
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << "failed with " << code_of(result);
      EXPECT_EQ(std::get<std::string>(result), c.full_name);
    } else {
      EXPECT_EQ(code_of(result), c.code);
    }
  }
}

TEST(DosNameRules, EveryForbiddenCharacterIsRefused) {
  std::string forbidden = "\"+,:;<=>[]|";
  for (int byte = 0; byte < 0x20; ++byte) forbidden += static_cast<char>(byte);
  for (const char c : forbidden) {
    SCOPED_TRACE("byte " + std::to_string(static_cast<unsigned char>(c)));
    const std::string in_name = std::string("AB") + c + "C.LOG";
    const std::string in_extension = std::string("AB.L") + c;
    const std::string in_directory = std::string("LO") + c + "GS\\A.LOG";
    EXPECT_EQ(code_of(check(in_name, Wildcards::allowed)), console::code::bad_file_name);
    EXPECT_EQ(code_of(check(in_extension, Wildcards::allowed)), console::code::bad_file_name);
    EXPECT_EQ(code_of(check(in_directory, Wildcards::allowed)), console::code::bad_file_name);
  }
}

TEST(DosNameRules, CompletedNameOf129IsTheLimit) {
  // The name as given counts, with "C:\\" before a relative name and "C:"
  // before an absolute one; the working directory's own path does not.
  struct Case {
    std::string name;
    bool fits;
    std::size_t full_length;  // of a name that fits: "C:" and the name, no "\\" added
  };
  const Case cases[] = {
      {name_of_length(126), true, 128},
      {name_of_length(127), false, 0},
      {"\\" + name_of_length(126), true, 129},
      {"\\" + name_of_length(127), false, 0},
      {"C:" + name_of_length(126), true, 128},
      {"C:" + name_of_length(127), false, 0},
      {"c:\\" + name_of_length(126), true, 129},
      {"c:\\" + name_of_length(127), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = check(c.name, Wildcards::refused);
    if (c.fits) {
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << "failed with " << code_of(result);
      EXPECT_EQ(std::get<std::string>(result).size(), c.full_length);
    } else {
      EXPECT_EQ(code_of(result), console::code::bad_file_name);
    }
  }
}

TEST(DosNameEntries, WhichHostNamesTheSystemCanSee) {
  struct Case {
    const char* entry;
    bool visible;
  };
  const Case cases[] = {
      {"CALLERS.LOG", true}, {"callers.log", true},   {"README", true},     {"ABCDEFGH.IJK", true},
      {"a b.c", false},       {".hidden", false},      {".", false},         {"..", false},
      {"longfilename", false}, {"ABCDEFGH.IJKL", false}, {"a.b.c", false},  {"trailing.", false},
      {"a+b.log", false},    {"x*y", false},          {"what?", false},     {"back\\slash", false},
      {"semi;colon", false}, {"tab\there", false},    {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console::is_dos_entry_name(c.entry), c.visible) << c.entry;
  }
}

TEST(DosNameWildcards, MatchTable) {
  struct Case {
    const char* pattern;
    const char* entry;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "CALLERS.LOG", true},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "CALLERS.LOG", false},  // "*" alone: no extension
      {"*.LOG", "callers.log", true},
      {"*.log", "CALLERS.LOG", true},
      {"*.LOG", "LOG", false},
      {"*.LOG", "CALLERS.LOH", false},
      {"?", "A", true},
      {"?", "AB", false},
      {"??", "A", true},  // "?" also matches no character
      {"C?LLERS.LOG", "CALLERS.LOG", true},
      {"C?LLERS.LOG", "CLLERS.LOG", false},
      {"CALL*.L?G", "CALLERS.LOG", true},
      {"A*B.LOG", "AXYZ.LOG", true},  // what follows "*" in its field is ignored
      {"*.", "README", true},
      {"*.", "A.B", false},
      {"????????.???", "A", true},
      {"CALLERS.LO?", "CALLERS.LO", true},
      {"CALLERS.???", "CALLERS", true},
      {"CALLERS", "CALLERS.LOG", false},
      {"CALLERS.LOG", "callers.log", true},
      {"*.*", "\x80\xE1.\xFF", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console::dos_name_matches(c.pattern, c.entry), c.matches) << c.pattern << " vs " << c.entry;
  }
}

}  // namespace
