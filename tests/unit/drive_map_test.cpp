// The drive map: what ZURORA_DRIVES may say and the one line for what it
// may not. (Where the names on each drive lie on the Linux host:
// tests/posix/drive_map_host_test.cpp.)
#include "console/drive_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/dos_name.h"
#include "console/failure.h"

namespace {

namespace code = console::code;
using console::DriveMap;

std::string root_of(const DriveMap& map, char letter) {
  const std::string* root = map.root(letter);
  return root ? *root : "(none)";
}

TEST(DriveMapParse, GoodValues) {
  struct Case {
    const char* value;
    const char* c;
    const char* d;
  } cases[] = {
      {"", "/", "(none)"},  // no map: C: is the host's root, nothing else
      {"D=/mnt/mail", "/", "/mnt/mail"},
      {"C=/srv/bbs,D=/mnt/mail", "/srv/bbs", "/mnt/mail"},
      {"d=/mnt/mail/,c=/", "/", "/mnt/mail"},  // either case; trailing slashes go
      {"D=//", "/", "/"},
      {"D=/a b", "/", "/a b"},  // the folder is everything after the "=", blanks too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const DriveMap::Parsed parsed = DriveMap::parse(c.value);
    EXPECT_EQ(parsed.fault, "");
    EXPECT_EQ(root_of(parsed.map, 'C'), c.c);
    EXPECT_EQ(root_of(parsed.map, 'd'), c.d);
    EXPECT_EQ(root_of(parsed.map, 'E'), "(none)");
  }
}

TEST(DriveMapParse, BadValuesGiveOneLine) {
  struct Case {
    const char* value;
    const char* fault;
  } cases[] = {
      {"1=/x", "ZURORA_DRIVES: \"1=/x\": a drive is one letter, A to Z"},
      {"DD=/x", "ZURORA_DRIVES: \"DD=/x\": a drive is one letter, A to Z"},
      {"=/x", "ZURORA_DRIVES: \"=/x\": a drive is one letter, A to Z"},
      // Nothing of the value reaches the terminal as a control: control
      // bytes and bytes of no UTF-8 character are written escaped.
      {"\xC4=/x", "ZURORA_DRIVES: \"\\xC4=/x\": a drive is one letter, A to Z"},
      {"\x1b]0;owned\a=/x", "ZURORA_DRIVES: \"\\x1B]0;owned\\x07=/x\": a drive is one letter, A to Z"},
      {"D\x1b[?1049h", "ZURORA_DRIVES: \"D\\x1B[?1049h\" is not letter=folder, as in D=/mnt/mail"},
      {"\xC2\x9B" "2J=/x", "ZURORA_DRIVES: \"\\xC2\\x9B2J=/x\": a drive is one letter, A to Z"},
      {"\xC3\x84=/x", "ZURORA_DRIVES: \"\xC3\x84=/x\": a drive is one letter, A to Z"},
      {"D=m\\ail", "ZURORA_DRIVES: \"D=m\\\\ail\": the folder must be absolute, beginning with /"},
      {"D=", "ZURORA_DRIVES: \"D=\": no folder for D:"},
      {"D=mnt/mail", "ZURORA_DRIVES: \"D=mnt/mail\": the folder must be absolute, beginning with /"},
      {"C=/srv/bbs,D=./mail", "ZURORA_DRIVES: \"D=./mail\": the folder must be absolute, beginning with /"},
      {"D", "ZURORA_DRIVES: \"D\" is not letter=folder, as in D=/mnt/mail"},
      {",D=/x", "ZURORA_DRIVES: \"\" is not letter=folder, as in D=/mnt/mail"},
      {"D=/x,", "ZURORA_DRIVES: a comma with no entry after it"},
      {"D=/x,d=/y", "ZURORA_DRIVES: D: is mapped twice"},
      // A semicolon does not separate entries: the folder would be "/srv;D=/mnt".
      {"C=/srv;D=/mnt",
       "ZURORA_DRIVES: \"C=/srv;D=/mnt\": a folder may not hold = or ; (entries are separated by commas)"},
      {"D=/a b=c",
       "ZURORA_DRIVES: \"D=/a b=c\": a folder may not hold = or ; (entries are separated by commas)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const DriveMap::Parsed parsed = DriveMap::parse(c.value);
    EXPECT_EQ(parsed.fault, c.fault);
    EXPECT_EQ(parsed.fault.find('\n'), std::string::npos);
  }
}

}  // namespace
