// The Windows file system side under the system's file operations: the
// drive letters, listings, what a name is, reading, identities, and the
// erase: read-only, hidden and system files kept, a log held open by
// another program or changed since it was shown refused and kept. Every
// refusal leaves the folder as it was.
#include "console/host_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/dos_name.h"
#include "console/erase_file.h"
#include "console/failure.h"
#include "console/line_file.h"
#include "windows/api_path.h"
#include "windows/fixtures.h"
#include "windows/owned_handle.h"
#include "windows/wide_text.h"

namespace {

namespace host = console::host;
namespace code = console::code;
using platform::OwnedHandle;

// Gives the code of the console::Failure the action throws, or 0 when it returns, so the tests
// write 0 for an action that must succeed. An exception of another type passes through and fails
// the test.
int failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const console::Failure& failure) {
    return failure.code();
  }
  return 0;
}

// Another program's handle on a file: a node writing its log.
OwnedHandle held_open(const std::string& path, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE) {
  return OwnedHandle(CreateFileW(std::filesystem::path(path).c_str(), GENERIC_WRITE, share, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
}

// The log as the viewer shows it: read to its end, then closed.
std::optional<console::ShownFile> view(const std::string& name) {
  console::LineFile file;
  file.open_line_file(name);
  while (!file.at_end()) file.read_line();
  // Taken at the end of the file and before the close; the copy returned outlives the LineFile,
  // for a later erase to be checked against.
  std::optional<console::ShownFile> shown = file.shown();
  file.close_line_file();
  return shown;
}

// googletest builds this anew for each test, so each starts in an empty scratch folder. As that
// folder is the working directory, bare names such as callers.log reach the files dir_ writes.
class HostFilesTest : public ::testing::Test {
 protected:
  wintest::ScratchFolder dir_;
  // Never opened: it stands for a viewer with no log open.
  console::LineFile none_open_;
};

TEST_F(HostFilesTest, DrivesAreTheSystemsOwn) {
  const std::string cwd = std::filesystem::current_path().string();
  ASSERT_GE(cwd.size(), 2u);
  EXPECT_EQ(host::current_drive(), std::toupper(static_cast<unsigned char>(cwd[0])));
  EXPECT_TRUE(host::has_drive('c'));
  EXPECT_EQ(host::drive_root('C'), "C:\\");
  const DWORD drives = GetLogicalDrives();
  char absent = 0;
  // Bit 0 of the mask is A:, so D: is bit 3. The loop does not stop at a match, so the lowest free
  // letter is kept: with C:, D: and Z: in use it ends on E. With D to Z all taken, absent stays 0
  // and the assertion stops the test.
  for (char letter = 'Z'; letter >= 'D'; --letter)
    if ((drives & (1u << (letter - 'A'))) == 0) absent = letter;
  ASSERT_NE(absent, 0);
  EXPECT_FALSE(host::has_drive(absent));
  EXPECT_EQ(host::drive_root(absent), std::nullopt);
  EXPECT_EQ(failure_of([&] {
              console::check_dos_name(std::string{absent, ':', 'X'}, console::Wildcards::refused);
            }),
            code::device_unavailable);
}

TEST_F(HostFilesTest, ListingGivesEveryNameInUtf8) {
  dir_.write("CALLERS.LOG", "x");
  wintest::write_file(dir_.path() / L"caf\u00e9.log", "y");
  std::filesystem::create_directory(dir_.path() / "SUB");
  std::vector<std::string> names = host::list(dir_.str());
  // The order of a listing is not relied on. Sorted by bytes, capitals come first: C (0x43), S
  // (0x53), then c (0x63).
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CALLERS.LOG", "SUB", "caf\xC3\xA9.log"}));
  // An empty name lists the working directory. The two lists are compared unsorted, so their order
  // must agree too.
  EXPECT_EQ(host::list(""), host::list(dir_.str()));
  EXPECT_EQ(failure_of([&] { host::list(dir_.str("missing")); }), code::path_not_found);
}

TEST_F(HostFilesTest, KindsOfNames) {
  dir_.write("plain.log", "x");
  dir_.write("hidden.log", "x");
  dir_.write("system.log", "x");
  SetFileAttributesW((dir_.path() / "hidden.log").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW((dir_.path() / "system.log").c_str(), FILE_ATTRIBUTE_SYSTEM);
  std::filesystem::create_directory(dir_.path() / "folder");
  // A missing folder on the way counts as missing, not as a failure, and a device name stays a
  // device with an extension, as in lpt1.log. Hidden and system files count as other, though they
  // exist.
  const struct {
    const char* name;
    host::Kind kind;
  } cases[] = {
      {"plain.log", host::Kind::file},       {"PLAIN.LOG", host::Kind::file},
      {"folder", host::Kind::directory},     {"missing.log", host::Kind::missing},
      {"nodir\\x.log", host::Kind::missing}, {"hidden.log", host::Kind::other},
      {"system.log", host::Kind::other},     {"NUL", host::Kind::other},
      {"lpt1.log", host::Kind::other},       {"CON", host::Kind::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::kind(c.name), c.kind);
  }
}

TEST_F(HostFilesTest, OpenReadsAndFailsAsTheSystemSays) {
  dir_.write("callers.log", "the log\r\n");
  std::filesystem::create_directory(dir_.path() / "folder");
  const host::Opened opened = host::open_for_reading("callers.log");
  unsigned char buffer[64];
  // Seven characters with CR and LF make 9 bytes, so nothing is translated; the next read gives 0
  // for the end of the file, not a failure.
  EXPECT_EQ(host::read(opened.handle, buffer, sizeof buffer), 9u);
  EXPECT_EQ(host::read(opened.handle, buffer, sizeof buffer), 0u);
  host::close(opened.handle);
  // The state the refused opens must leave: trying a missing name must not create it.
  const auto before = dir_.files();
  const struct {
    const char* name;
    int failure;
  } cases[] = {
      {"missing.log", code::file_not_found},    {"nodir\\missing.log", code::path_not_found},
      {"folder", code::path_file_access_error}, {"NUL", code::path_file_access_error},
      {"com1", code::path_file_access_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { host::open_for_reading(c.name); }), c.failure);
  }
  EXPECT_EQ(dir_.files(), before);
}

TEST_F(HostFilesTest, IdentityIsTheFileWhateverTheName) {
  dir_.write("callers.log", "a");
  dir_.write("other.log", "b");
  ASSERT_TRUE(CreateHardLinkW((dir_.path() / "link.log").c_str(),
                              (dir_.path() / "callers.log").c_str(), nullptr));
  const console::FileIdentity callers = host::identity("callers.log");
  EXPECT_EQ(host::identity("CALLERS.LOG"), callers);
  EXPECT_EQ(host::identity("link.log"), callers);
  EXPECT_NE(host::identity("other.log"), callers);
  // Opening reports an identity too; it must agree with the one looked up by name, even through
  // the other hard link.
  const host::Opened opened = host::open_for_reading("link.log");
  EXPECT_EQ(opened.identity, callers);
  host::close(opened.handle);
  EXPECT_EQ(failure_of([] { host::identity("missing.log"); }), code::file_not_found);
}

TEST_F(HostFilesTest, ReadOnlyHiddenAndSystemFilesAreKept) {
  for (const char* name : {"a.log", "b.log", "ro.log", "hidden.log", "system.log"})
    dir_.write(name, name);
  SetFileAttributesW((dir_.path() / "ro.log").c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW((dir_.path() / "hidden.log").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW((dir_.path() / "system.log").c_str(), FILE_ATTRIBUTE_SYSTEM);
  EXPECT_TRUE(host::read_only("ro.log"));
  EXPECT_FALSE(host::read_only("a.log"));

  // files() puts the attributes in its keys, so a refused erase that cleared the read-only mark
  // but left the file would show as a difference too.
  const auto before = dir_.files();
  EXPECT_EQ(failure_of([&] { console::erase_file("ro.log", none_open_); }),
            code::path_file_access_error);
  EXPECT_EQ(failure_of([&] { console::erase_file("hidden.log", none_open_); }),
            code::file_not_found);
  EXPECT_EQ(failure_of([&] { console::erase_file("system.log", none_open_); }),
            code::file_not_found);
  EXPECT_EQ(dir_.files(), before);

  // A pattern deletes the plain matches it meets before the read-only one.
  SetFileAttributesW((dir_.path() / "ro.log").c_str(), FILE_ATTRIBUTE_NORMAL);
  // ro.log is an ordinary file by now, so the pattern takes all three plain files, its capitals
  // matching their lower case. The hidden and system files are passed over without making the
  // erase fail.
  EXPECT_EQ(failure_of([&] { console::erase_file("*.LOG", none_open_); }), 0);
  EXPECT_FALSE(dir_.exists("a.log") || dir_.exists("b.log") || dir_.exists("ro.log"));
  EXPECT_TRUE(dir_.exists("hidden.log") && dir_.exists("system.log"));
}

TEST_F(HostFilesTest, TheShownLogGoesOnlyUnchangedAndHeldByNoOne) {
  dir_.write("callers.log", "line one\r\nline two\r\n");
  dir_.write("other.log", "another\r\n");
  // The record of the log at 20 bytes, two lines of 10. Both the held and the appended steps use
  // it, since a refusal leaves the file as it was shown.
  const std::optional<console::ShownFile> shown = view("callers.log");
  ASSERT_TRUE(shown);

  // Held open by a node, with every kind of sharing but delete, or all.
  for (const DWORD share : {DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE},
                            DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
    SCOPED_TRACE(share);
    // Closed at the end of each pass, so the next step finds the file free. Both modes share
    // reading, which files() needs while the log is held.
    const OwnedHandle node = held_open(dir_.str("callers.log"), share);
    ASSERT_TRUE(node);
    const auto before = dir_.files();
    EXPECT_EQ(failure_of([&] { console::erase_shown_file("callers.log", shown, none_open_); }),
              code::permission_denied);
    EXPECT_EQ(dir_.files(), before);
  }

  // Changed since it was shown: a line appended, or the same size and a
  // new time.
  {
    const auto saved = dir_.read("callers.log");
    // Rewrites the same file with 12 bytes more, 32 in place of 20, so the record in shown no
    // longer fits it.
    dir_.write("callers.log", saved + "line three\r\n");
    const auto before = dir_.files();
    EXPECT_EQ(failure_of([&] { console::erase_shown_file("callers.log", shown, none_open_); }),
              code::permission_denied);
    EXPECT_EQ(dir_.files(), before);
  }
  // A fresh record of the 32 bytes, so that the next steps differ from it just by the change they
  // make.
  const std::optional<console::ShownFile> seen_again = view("callers.log");
  ASSERT_TRUE(seen_again);

  // Rewritten in place to the same size, its last write time put back.
  {
    // This handle shares nothing, so it must close with the block: the snapshot below reads the
    // file, and an erase would otherwise be refused for the open handle instead of the change.
    const OwnedHandle writer(CreateFileW(std::filesystem::path(dir_.str("callers.log")).c_str(),
                                         GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                         nullptr));
    ASSERT_TRUE(writer);
    FILETIME written{};
    DWORD count = 0;
    ASSERT_TRUE(GetFileTime(writer.get(), nullptr, nullptr, &written));
    // Turns line into LINE at the start; the length stays 32. With the time put back, neither size
    // nor last write time gives the change away, and the erase must still refuse.
    ASSERT_TRUE(WriteFile(writer.get(), "LINE", 4, &count, nullptr) && count == 4);
    ASSERT_TRUE(SetFileTime(writer.get(), nullptr, nullptr, &written));
  }
  {
    const auto before = dir_.files();
    EXPECT_EQ(failure_of([&] { console::erase_shown_file("callers.log", seen_again, none_open_); }),
              code::permission_denied);
    EXPECT_EQ(dir_.files(), before);
  }

  // Another file put under the name since.
  {
    const auto kept = dir_.read("callers.log");
    // A rename keeps the file's identity, so the shown file is now callers.old and the new
    // callers.log is another file with the same bytes. Hence file_not_found below, not
    // permission_denied.
    ASSERT_TRUE(MoveFileExW((dir_.path() / "callers.log").c_str(),
                            (dir_.path() / "callers.old").c_str(), 0));
    dir_.write("callers.log", kept);
    const auto before = dir_.files();
    EXPECT_EQ(failure_of([&] { console::erase_shown_file("callers.log", seen_again, none_open_); }),
              code::file_not_found);
    EXPECT_EQ(dir_.files(), before);
  }

  // Unchanged and held by no one: it goes, and only it.
  const std::optional<console::ShownFile> last = view("callers.log");
  // A record of the new file lets it go, under a name in capitals too; callers.old stays.
  EXPECT_EQ(failure_of([&] { console::erase_shown_file("CALLERS.LOG", last, none_open_); }), 0);
  EXPECT_FALSE(dir_.exists("callers.log"));
  EXPECT_TRUE(dir_.exists("other.log") && dir_.exists("callers.old"));
}

TEST_F(HostFilesTest, TheShownLogOpenInTheViewerOrReadOnlyIsKept) {
  dir_.write("callers.log", "line\r\n");
  const std::optional<console::ShownFile> shown = view("callers.log");
  console::LineFile open_file;
  open_file.open_line_file("callers.log");
  auto before = dir_.files();
  // A file open in the viewer itself gives file_already_open, where another program's handle gives
  // permission_denied.
  EXPECT_EQ(failure_of([&] { console::erase_shown_file("callers.log", shown, open_file); }),
            code::file_already_open);
  open_file.close_line_file();
  SetFileAttributesW((dir_.path() / "callers.log").c_str(), FILE_ATTRIBUTE_READONLY);
  // Taken again because the new attribute changes the log's key in files().
  before = dir_.files();
  EXPECT_EQ(failure_of([&] { console::erase_shown_file("callers.log", shown, none_open_); }),
            code::path_file_access_error);
  EXPECT_EQ(dir_.files(), before);
}

// Paths go to the file API as they are given until their full form comes
// near the old limit of 260 characters, then in the extended form.
TEST_F(HostFilesTest, LongPathsGoInTheExtendedForm) {
  const std::wstring cwd = std::filesystem::current_path().wstring();
  const std::wstring part(60, L'x');
  const std::wstring long_tail = part + L"\\" + part + L"\\" + part + L"\\" + part + L"\\log.txt";
  const struct {
    // For a long path the full form is sent, with forward slashes turned and .. resolved, since
    // the system takes an extended path literally. A share swaps its two leading backslashes for
    // \\?\UNC\, a path already extended gets no second prefix, and a relative one gets the working
    // directory in front.
    std::wstring given, sent;
  } cases[] = {
      {L"callers.log", L"callers.log"},
      {L"C:\\BBS\\CALLERS.LOG", L"C:\\BBS\\CALLERS.LOG"},
      {L"LPT1", L"LPT1"},
      {L"\\\\.\\pipe\\printer", L"\\\\.\\pipe\\printer"},
      {L"C:\\" + long_tail, L"\\\\?\\C:\\" + long_tail},
      {L"C:/" + part + L"/../" + long_tail, L"\\\\?\\C:\\" + long_tail},
      {L"\\\\server\\share\\" + long_tail, L"\\\\?\\UNC\\server\\share\\" + long_tail},
      {L"\\\\?\\C:\\" + long_tail, L"\\\\?\\C:\\" + long_tail},
      {long_tail, L"\\\\?\\" + cwd + L"\\" + long_tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::to_utf8(c.given));
    EXPECT_EQ(platform::to_utf8(platform::api_path(c.given)), platform::to_utf8(c.sent));
  }
}

// A board whose folder lies deeper than 260 characters, with logs named in
// and out of ASCII: every file operation works there as anywhere, and a
// refusal keeps the folder as it was.
TEST_F(HostFilesTest, ABoardPastTheOldPathLimitWorksAsAnyOther) {
  // Each folder adds 51 characters with its separator until the path passes 300: from 40
  // characters, six of them give 346.
  const std::filesystem::path deep = wintest::deep_folder(dir_.path());
  wintest::write_file(deep / "callers.log", "line one\r\nline two\r\n");
  wintest::write_file(deep / "other.log", "kept\r\n");
  wintest::write_file(deep / L"caf\u00e9.log", "kept too\r\n");
  // From here bare names mean the deep folder. The destructor of dir_ goes back to the previous
  // directory before it deletes, as Windows does not remove a folder that is a working directory.
  ASSERT_TRUE(SetCurrentDirectoryW(deep.c_str()));
  ASSERT_GT(GetCurrentDirectoryW(0, nullptr), 260u);

  EXPECT_EQ(host::kind("callers.log"), host::Kind::file);
  EXPECT_EQ(host::kind(platform::to_utf8((deep / L"caf\u00e9.log").wstring())), host::Kind::file);
  std::vector<std::string> names = host::list("");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"caf\xC3\xA9.log", "callers.log", "other.log"}));
  EXPECT_EQ(host::identity("CALLERS.LOG"),
            host::identity(platform::to_utf8((deep / "callers.log").wstring())));
  EXPECT_FALSE(host::read_only("callers.log"));
  const std::optional<console::ShownFile> shown = view("callers.log");
  ASSERT_TRUE(shown);
  {
    // Opened here and not through held_open, which passes its path on without api_path.
    const OwnedHandle node(CreateFileW(platform::api_path(std::string("callers.log")).c_str(),
                                       GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(node);
    const auto before = dir_.files();
    EXPECT_EQ(failure_of([&] { console::erase_shown_file("callers.log", shown, none_open_); }),
              code::permission_denied);
    EXPECT_EQ(dir_.files(), before);
  }
  // The same record still serves: the node's handle closed with the block and the refusal changed
  // nothing.
  EXPECT_EQ(failure_of([&] { console::erase_shown_file("callers.log", shown, none_open_); }), 0);
  EXPECT_EQ(failure_of([&] { console::erase_file("OTHER.LOG", none_open_); }), 0);
  // Both erased logs are gone and the accented one is left, so neither erase reached beyond its
  // name.
  EXPECT_EQ(host::list(""), std::vector<std::string>{"caf\xC3\xA9.log"});
}

}  // namespace
