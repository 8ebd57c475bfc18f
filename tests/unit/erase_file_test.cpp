// Deleting files by name and pattern in a scratch directory that is the
// working directory while each test runs. Every failure test compares the
// whole directory tree, names and bytes, with what it was before.
#include "console/erase_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "console/failure.h"
#include "console/line_file.h"

namespace {

namespace fs = std::filesystem;

class EraseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[PATH_MAX];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    previous_ = here;
    char pattern[] = "/tmp/zurora-erase-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(::chdir(root_.c_str()), 0);
  }
  void TearDown() override {
    open_.close_line_file();
    ASSERT_EQ(::chdir(previous_.c_str()), 0);
    fs::remove_all(root_);
  }

  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
  }
  // Every entry under the working directory: a file's bytes, "<dir>" for a directory.
  static std::map<std::string, std::string> tree() {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
      if (entry.is_directory()) {
        out[entry.path().string()] = "<dir>";
      } else if (!entry.is_regular_file()) {
        out[entry.path().string()] = "<other>";  // never opened: a FIFO would block
      } else {
        std::ifstream in(entry.path(), std::ios::binary);
        out[entry.path().string()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      }
    }
    return out;
  }
  // The working directory's entries in the order the host lists them.
  static std::vector<std::string> listing_order() {
    std::vector<std::string> out;
    DIR* directory = ::opendir(".");
    while (const dirent* entry = ::readdir(directory)) {
      if (entry->d_name[0] != '.') out.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    return out;
  }
  int erase_code(std::string_view name) {
    try {
      console::erase_file(name, open_);
    } catch (const console::Failure& failure) {
      return failure.code();
    }
    return 0;
  }

  console::LineFile open_;
  std::string previous_;
  std::string root_;
};

TEST_F(EraseFileTest, PatternDeletesEveryMatch) {
  write("A.LOG", "a");
  write("b.log", "b");
  write("Callers.Log", "c");
  write("NOTES.TXT", "keep");
  write("LOG", "keep");
  EXPECT_EQ(erase_code("*.LOG"), 0);
  EXPECT_EQ(tree(), (std::map<std::string, std::string>{{"./LOG", "keep"}, {"./NOTES.TXT", "keep"}}));
}

TEST_F(EraseFileTest, NameDeletesTheFileItStandsFor) {
  ASSERT_EQ(::mkdir("Logs", 0755), 0);
  write("Logs/HEYSYSOP.LOG", "h");
  write("Logs/CALLERS.LOG", "upper");
  write("Logs/callers.log", "lower");
  EXPECT_EQ(erase_code("logs\\heysysop.log"), 0);
  EXPECT_FALSE(exists("Logs/HEYSYSOP.LOG"));
  // Of two files differing in case only, the one named exactly goes.
  EXPECT_EQ(erase_code("c:logs\\callers.log"), 0);
  EXPECT_EQ(tree(), (std::map<std::string, std::string>{{"./Logs", "<dir>"}, {"./Logs/CALLERS.LOG", "upper"}}));
}

TEST_F(EraseFileTest, ReadOnlyFileIsKept) {
  // No write bit: read-only for every user, root included.
  write("KEEP.LOG", "precious");
  ASSERT_EQ(::chmod("KEEP.LOG", 0444), 0);
  const auto before = tree();
  EXPECT_EQ(erase_code("KEEP.LOG"), console::code::path_file_access_error);
  EXPECT_EQ(erase_code("*.LOG"), console::code::path_file_access_error);
  EXPECT_EQ(tree(), before);
}

TEST_F(EraseFileTest, FileTheUserMayNotWriteIsReadOnly) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: root may write any file that has a write bit";
  // Write bits for group and others, none for the owner, who is this user.
  write("OTHER.LOG", "theirs");
  ASSERT_EQ(::chmod("OTHER.LOG", 0466), 0);
  const auto before = tree();
  EXPECT_EQ(erase_code("OTHER.LOG"), console::code::path_file_access_error);
  EXPECT_EQ(tree(), before);
}

TEST_F(EraseFileTest, NothingToMatch) {
  ASSERT_EQ(::mkdir("SUBDIR", 0755), 0);
  ASSERT_EQ(::mkdir("DIR.LOG", 0755), 0);
  write("SUBDIR/INSIDE.LOG", "inside");
  write(".hidden", "dot");
  write(".H.LOG", "dot");
  write("longfilename.log", "long");
  ASSERT_EQ(::mkfifo("PIPE.LOG", 0644), 0);
  const auto before = tree();
  struct Case {
    const char* name;
    int code;
  };
  const Case cases[] = {
      {"MISSING.LOG", console::code::file_not_found},
      {"*.TXT", console::code::file_not_found},
      {"SUBDIR", console::code::file_not_found},      // a directory never matches
      {"SUBDIR\\.", console::code::file_not_found},
      {"*.LOG", console::code::file_not_found},       // a directory, dot-files, a long name, a FIFO
      {"*", console::code::file_not_found},
      {"PIPE.LOG", console::code::file_not_found},
      {".hidden", console::code::bad_file_name},
      {"NODIR\\*.LOG", console::code::path_not_found},
      {"SUB*\\INSIDE.LOG", console::code::bad_file_name},
      {"", console::code::bad_file_name},
      {"D:*.LOG", console::code::device_unavailable},
      {"..\\*.*", console::code::bad_file_name},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(erase_code(c.name), c.code) << c.name;
  }
  EXPECT_EQ(tree(), before);
}

TEST_F(EraseFileTest, TheOpenFileIsKept) {
  write("OPEN.LOG", "LINE ONE\r\nLINE TWO\r\n");
  write("OTHER.TXT", "other");
  open_.open_line_file("open.log");
  EXPECT_EQ(open_.read_line(), "LINE ONE");
  const auto before = tree();
  EXPECT_EQ(erase_code("OPEN.LOG"), console::code::file_already_open);
  EXPECT_EQ(erase_code("*.LOG"), console::code::file_already_open);
  EXPECT_EQ(tree(), before);
  // Nothing of the channel changed.
  EXPECT_EQ(open_.read_line(), "LINE TWO");
  // Another file may go while one is open.
  EXPECT_EQ(erase_code("OTHER.TXT"), 0);
  EXPECT_FALSE(exists("OTHER.TXT"));
}

TEST_F(EraseFileTest, FailurePartWayKeepsWhatWentBefore) {
  enum class Blocker { read_only, open };
  for (const Blocker blocker : {Blocker::read_only, Blocker::open}) {
    SCOPED_TRACE(blocker == Blocker::read_only ? "read-only" : "open");
    for (const char* name : {"A.LOG", "B.LOG", "C.LOG", "D.LOG", "E.LOG"}) write(name, name);
    // The blocker is the third file in the host's order.
    const std::vector<std::string> order = listing_order();
    ASSERT_EQ(order.size(), 5u);
    const std::string& stop = order[2];
    if (blocker == Blocker::read_only) {
      ASSERT_EQ(::chmod(stop.c_str(), 0444), 0);
    } else {
      open_.open_line_file(stop);
    }
    EXPECT_EQ(erase_code("*.LOG"), blocker == Blocker::read_only ? console::code::path_file_access_error
                                                                 : console::code::file_already_open);
    std::map<std::string, std::string> expected;
    for (std::size_t i = 2; i < order.size(); ++i) expected["./" + order[i]] = order[i];
    EXPECT_EQ(tree(), expected);

    open_.close_line_file();
    ASSERT_EQ(::chmod(stop.c_str(), 0644), 0);
    EXPECT_EQ(erase_code("*.*"), 0);
    EXPECT_TRUE(tree().empty());
  }
}

}  // namespace
