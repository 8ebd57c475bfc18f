// The DOS names mapped onto the Linux host: the exact name first, then
// any capitalisation (the host's names are case-sensitive), missing parts,
// and wildcards that see only valid DOS names. The tests run in a scratch
// directory that is the working directory (the root of drive C:).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/dos_name.h"
#include "console/failure.h"

namespace {

// A scratch directory that is the working directory while the test runs.
class DosNameHost : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[PATH_MAX];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    previous_ = here;
    char pattern[] = "/tmp/zurora-dosname-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(::chdir(root_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(::chdir(previous_.c_str()), 0);
    std::filesystem::remove_all(root_);
  }
  static void make_file(const std::string& path) { std::ofstream(path) << "x"; }
  static void make_directory(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }

  std::string previous_;
  std::string root_;
};

int host_path_code(std::string_view name) {
  try {
    console::host_path(name);
  } catch (const console::Failure& failure) {
    return failure.code();
  }
  return 0;
}

TEST_F(DosNameHost, ExactNameFirstThenAnyCase) {
  make_directory("Logs");
  make_file("Logs/CALLERS.LOG");
  make_file("Logs/callers.log");
  make_file("Logs/HeySysop.Log");
  make_file("abcdefgh.ij");
  make_file("ABCDEFGHIJ");
  make_file("mixed.TXT");
  make_file("MIXED.txt");

  EXPECT_EQ(console::host_path("logs\\callers.log"), "Logs/callers.log");
  EXPECT_EQ(console::host_path("LOGS\\CALLERS.LOG"), "Logs/CALLERS.LOG");
  EXPECT_EQ(console::host_path("c:LOGS/heysysop.log"), "Logs/HeySysop.Log");
  EXPECT_EQ(console::host_path("logs\\..\\Logs\\.\\HEYSYSOP.LOG"), "Logs/HeySysop.Log");
  // The name means ABCDEFGH.IJ, whatever the host holds beside it.
  EXPECT_EQ(console::host_path("ABCDEFGHIJ"), "abcdefgh.ij");
  // Neither case form given exactly: the smallest name, for a stable choice.
  EXPECT_EQ(console::host_path("Mixed.Txt"), "MIXED.txt");
}

TEST_F(DosNameHost, MissingPartsAndDirectories) {
  make_directory("LOGS");
  make_file("PLAIN.TXT");
  make_file(".hidden");

  EXPECT_EQ(console::host_path("logs\\new.log"), "LOGS/new.log");  // the last part need not exist
  EXPECT_EQ(console::host_path("logs"), "LOGS");
  EXPECT_EQ(console::host_path("logs\\."), "LOGS");
  EXPECT_EQ(console::host_path("."), ".");
  EXPECT_EQ(host_path_code("NODIR\\A.LOG"), console::code::path_not_found);
  EXPECT_EQ(host_path_code("LOGS\\NODIR\\A.LOG"), console::code::path_not_found);
  EXPECT_EQ(host_path_code("PLAIN.TXT\\A.LOG"), console::code::path_not_found);
  EXPECT_EQ(host_path_code("*.TXT"), console::code::bad_file_name);
  EXPECT_EQ(host_path_code(""), console::code::bad_file_name);
  EXPECT_EQ(host_path_code("E:PLAIN.TXT"), console::code::device_unavailable);
}

TEST_F(DosNameHost, DotDotClimbsFromTheWorkingDirectory) {
  // C: is the host's "/": the working directory's folders are C:'s.
  make_directory("board");
  make_file("UP.LOG");
  ASSERT_EQ(::chdir("board"), 0);
  const std::string here = std::filesystem::canonical(root_).string();
  const std::string above = std::filesystem::path(here).parent_path().string();
  EXPECT_EQ(console::host_path("..\\up.log"), here + "/UP.LOG");
  EXPECT_EQ(console::host_path("C:..\\UP.LOG"), here + "/UP.LOG");
  EXPECT_EQ(console::host_path("..\\..\\x.log"), above + "/x.log");  // the last part need not exist
  EXPECT_EQ(console::host_path("..\\board"), here + "/board");
  EXPECT_EQ(host_path_code("..\\nodir\\x.log"), console::code::path_not_found);
  // As many ".." as the working directory has folders reach C:'s root, one
  // more would climb above it.
  std::string to_root;
  for ([[maybe_unused]] const auto& folder : std::filesystem::current_path().relative_path())
    to_root += "..\\";
  EXPECT_EQ(console::host_path(to_root + "tmp"), "/tmp");
  EXPECT_EQ(host_path_code("..\\" + to_root + "tmp"), console::code::bad_file_name);
}

TEST_F(DosNameHost, PatternsSeeOnlyDosNames) {
  make_file("A.LOG");
  make_file("b.log");
  make_file(".c.log");
  make_file("longname1.log");
  make_file("x+y.log");
  make_file("D.LOGX");
  make_file("NOTES.TXT");
  make_directory("E.LOG");

  auto matches = console::host_matches("", "*.LOG");
  std::sort(matches.begin(), matches.end());
  EXPECT_EQ(matches, (std::vector<std::string>{"A.LOG", "E.LOG", "b.log"}));
  // D.LOGX would be D.LOG as a DOS name, so it is not one as it stands.
  matches = console::host_matches("", "*.*");
  std::sort(matches.begin(), matches.end());
  EXPECT_EQ(matches, (std::vector<std::string>{"A.LOG", "E.LOG", "NOTES.TXT", "b.log"}));
}

}  // namespace
