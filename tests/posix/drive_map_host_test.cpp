// Where the names on each drive of the map lie on the Linux host (on
// Windows the drive letters are the system's own). The tests work in a
// scratch directory that is the working directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "console/dos_name.h"
#include "console/drive_map.h"
#include "console/failure.h"
#include "support/board.h"

namespace {

namespace code = console::code;
using console::DriveMap;

// Where each name of the table lies on the host, or the failure it gives.
// The working directory is "board" inside the scratch directory.
class DriveMapHost : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* directory : {"board", "board/logs", "cdrive", "mail", "mail/sub"})
      std::filesystem::create_directory(root_ + "/" + directory);
    for (const char* file : {"board/callers.log", "cdrive/x.log", "mail/Mailer.Log", "mail/sub/deep.log", "secret.log"})
      scratch_.write(file, "x");
    ASSERT_EQ(::chdir((root_ + "/board").c_str()), 0);
  }

  // The host path, or the failure code as text.
  static std::string where(std::string_view name) {
    try {
      return console::host_path(name);
    } catch (const console::Failure& failure) {
      return "failure " + std::to_string(failure.code());
    }
  }
  static std::string failure(int failure_code) { return "failure " + std::to_string(failure_code); }

  support::ScratchDir scratch_;
  const std::string root_ = scratch_.path();
  // The same as the kernel names it, as the working directory's path is.
  const std::string real_root_ = std::filesystem::canonical(root_).string();
};

TEST_F(DriveMapHost, DefaultMapCIsTheHostsRoot) {
  // C: and a leading "\" are the host's "/"; a relative name is under the
  // working directory, and ".." climbs from its place on C:.
  EXPECT_EQ(where("\\tmp"), "/tmp");
  EXPECT_EQ(where("C:\\TMP"), "/tmp");
  EXPECT_EQ(where("/tmp/../tmp/."), "/tmp");
  EXPECT_EQ(where("\\"), failure(code::bad_file_name));
  EXPECT_EQ(where("callers.log"), "callers.log");
  EXPECT_EQ(where("C:LOGS"), "logs");
  EXPECT_EQ(where("..\\secret.log"), real_root_ + "/secret.log");
  EXPECT_EQ(where("\\..\\tmp"), failure(code::bad_file_name));
  EXPECT_EQ(where("D:\\MAILER.LOG"), failure(code::device_unavailable));
}

TEST_F(DriveMapHost, MappedLettersReachTheirFoldersOnly) {
  const support::ScopedDriveMap map("C=" + root_ + "/cdrive/,D=" + root_ + "/mail,E=" + root_ + "/missing");
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"\\X.LOG", root_ + "/cdrive/x.log"},
      {"C:\\x.log", root_ + "/cdrive/x.log"},
      {"x.log", "x.log"},  // relative: the working directory, not C:'s folder
      {"callers.log", "callers.log"},
      {"D:\\MAILER.LOG", root_ + "/mail/Mailer.Log"},
      {"d:mailer.log", root_ + "/mail/Mailer.Log"},  // another drive's current directory is its root
      {"D:\\SUB\\DEEP.LOG", root_ + "/mail/sub/deep.log"},
      {"D:\\SUB\\..\\MAILER.LOG", root_ + "/mail/Mailer.Log"},
      {"D:\\", failure(code::bad_file_name)},
      {"D:\\.", root_ + "/mail"},
      // ".." at a mapped root: never above it, even where a file lies there.
      {"D:\\..\\SECRET.LOG", failure(code::bad_file_name)},
      {"D:..\\SECRET.LOG", failure(code::bad_file_name)},
      {"D:\\SUB\\..\\..\\SECRET.LOG", failure(code::bad_file_name)},
      {"\\..\\SECRET.LOG", failure(code::bad_file_name)},
      // The working directory lies outside C:'s folder: nowhere to climb.
      {"..\\SECRET.LOG", failure(code::bad_file_name)},
      // A missing folder, and a letter not mapped.
      {"E:\\X.LOG", failure(code::device_unavailable)},
      {"F:\\X.LOG", failure(code::device_unavailable)},
      {"D:\\NODIR\\X.LOG", failure(code::path_not_found)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(where(c.name), c.expected) << c.name;
  }
}

// A relative name climbs from the working directory's place on its drive,
// never above the drive's folder.
TEST_F(DriveMapHost, DotDotClimbsFromTheWorkingDirectoryToTheDrivesFolder) {
  const support::ScopedDriveMap map("C=" + root_);
  struct Case {
    const char* working;  // below the scratch directory
    const char* name;
    std::string expected;
  } cases[] = {
      {"board", "..\\secret.log", real_root_ + "/secret.log"},
      {"board", "C:..\\SECRET.LOG", real_root_ + "/secret.log"},
      {"board", "..\\board\\callers.log", real_root_ + "/board/callers.log"},
      {"board", "..\\mail\\sub\\..\\mailer.log", real_root_ + "/mail/Mailer.Log"},
      {"board", "..\\..\\x.log", failure(code::bad_file_name)},
      {"board/logs", "..\\..\\secret.log", real_root_ + "/secret.log"},
      {"board/logs", "..\\callers.log", real_root_ + "/board/callers.log"},
      {"board/logs", "..\\..\\..\\secret.log", failure(code::bad_file_name)},
      {"board/logs", "..\\nodir\\x.log", failure(code::path_not_found)},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(::chdir((root_ + "/" + c.working).c_str()), 0);
    EXPECT_EQ(where(c.name), c.expected) << c.working << ": " << c.name;
  }
}

// A drive's folder that is a file, or that goes away, is a drive that does
// not exist; it counts when a name needs it.
TEST_F(DriveMapHost, FolderCheckedAtUse) {
  const support::ScopedDriveMap map("D=" + root_ + "/secret.log,E=" + root_ + "/later");
  EXPECT_EQ(where("D:\\X"), failure(code::device_unavailable));
  EXPECT_EQ(where("E:\\X"), failure(code::device_unavailable));
  std::filesystem::create_directory(root_ + "/later");
  EXPECT_EQ(where("E:\\X"), root_ + "/later/X");
}

}  // namespace
