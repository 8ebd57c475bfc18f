// Deleting files by name and pattern in a scratch directory that is the
// working directory while each test runs, and the erase dialog's delete of
// the one file shown while other programs write to it. Every failure test
// compares the whole directory tree, names and bytes, with what it was
// before.
#include "console/erase_file.h"
#include "console/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/failure.h"
#include "console/line_file.h"
#include "console/shown_file.h"
#include "support/board.h"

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
  // The file as the viewer shows it: read to its end, then closed.
  std::optional<console::ShownFile> shown_of(std::string_view name) {
    console::LineFile file;
    file.open_line_file(name);
    while (!file.at_end()) file.read_line();
    return file.shown();
  }
  int erase_shown_code(std::string_view name, const std::optional<console::ShownFile>& shown) {
    try {
      console::erase_shown_file(name, shown, open_);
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
  // C:'s folder is the working directory, so ".." has nowhere to climb (on
  // the host's "/" it would reach the folder the scratch directory is in).
  const support::ScopedDriveMap map("C=" + root_);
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

// What other programs do between the view and the "y", and what is left.
struct ShownCase {
  const char* what;
  std::function<void()> meanwhile;
  int code;
  std::map<std::string, std::string> after;
};

const std::string shown_log = "CALLER ONE\r\nCALLER TWO\r\n";

std::vector<ShownCase> shown_cases() {
  const auto write = [](const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
  };
  return {
      {"unchanged", [] {}, 0, {}},
      {"a line appended",
       [=] { write("CALLERS.LOG", "CALLER THREE\r\n"); },
       console::code::permission_denied,
       {{"./CALLERS.LOG", shown_log + "CALLER THREE\r\n"}}},
      {"rewritten in place to the same size",
       [] {
         std::ofstream("CALLERS.LOG", std::ios::binary) << "CALLER 1!\r\nCALLER 2!\r\n";
         // Within one clock tick the time need not move: the test moves it.
         const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 1, 0}};
         ::utimensat(AT_FDCWD, "CALLERS.LOG", later, 0);
       },
       console::code::permission_denied,
       {{"./CALLERS.LOG", "CALLER 1!\r\nCALLER 2!\r\n"}}},
      {"ten bytes rewritten in place, the modification time put back",
       [] {
         struct stat before {};
         ::stat("CALLERS.LOG", &before);
         std::fstream("CALLERS.LOG", std::ios::binary | std::ios::in | std::ios::out)
             << "caller one";
         const timespec put_back[2] = {{0, UTIME_OMIT}, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, "CALLERS.LOG", put_back, 0), 0);
       },
       console::code::permission_denied,
       {{"./CALLERS.LOG", "caller one\r\nCALLER TWO\r\n"}}},
      {"renamed away and another written",
       [=] {
         fs::rename("CALLERS.LOG", "CALLERS.OLD");
         write("CALLERS.LOG", "NEW CALLER\r\n");
       },
       console::code::file_not_found,
       {{"./CALLERS.LOG", "NEW CALLER\r\n"}, {"./CALLERS.OLD", shown_log}}},
      {"removed", [] { fs::remove("CALLERS.LOG"); }, console::code::file_not_found, {}},
  };
}

// Only the file shown goes, and only unchanged; whatever else happened,
// the board is as the other program left it.
TEST_F(EraseFileTest, ShownFileGoesOnlyUnchanged) {
  for (const auto& c : shown_cases()) {
    SCOPED_TRACE(c.what);
    write("CALLERS.LOG", shown_log);
    write("NOTES.TXT", "keep");
    const auto shown = shown_of("callers.log");
    ASSERT_TRUE(shown);
    c.meanwhile();
    EXPECT_EQ(erase_shown_code("callers.log", shown), c.code);
    auto expected = c.after;
    expected["./NOTES.TXT"] = "keep";
    EXPECT_EQ(tree(), expected);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
  }
}

// Another descriptor open on the log, for appending as a node keeps it for a
// call or for reading as a "tail -f" does: the delete is refused, and what
// the holder writes afterwards is all there.
TEST_F(EraseFileTest, ShownFileHeldOpenIsKept) {
  for (const int flags : {O_WRONLY | O_APPEND, O_RDONLY}) {
    SCOPED_TRACE(flags == O_RDONLY ? "reading" : "appending");
    write("CALLERS.LOG", shown_log);
    const auto shown = shown_of("CALLERS.LOG");
    const int holder = ::open("CALLERS.LOG", flags | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(erase_shown_code("CALLERS.LOG", shown), console::code::permission_denied);
    const std::string next = "CALLER THREE\r\n";
    if (flags != O_RDONLY) {
      ASSERT_EQ(::write(holder, next.data(), next.size()), static_cast<ssize_t>(next.size()));
    }
    ::close(holder);
    EXPECT_EQ(tree(), (std::map<std::string, std::string>{
                          {"./CALLERS.LOG", flags == O_RDONLY ? shown_log : shown_log + next}}));
    // Once the holder has let go, a view of the file as it is now may erase it.
    EXPECT_EQ(erase_shown_code("CALLERS.LOG", shown_of("CALLERS.LOG")), 0);
    EXPECT_TRUE(tree().empty());
  }
}

// The dialog's delete keeps what any delete keeps, and takes no pattern.
TEST_F(EraseFileTest, ShownFileKeptLikeAnyOther) {
  write("KEEP.LOG", "precious\r\n");
  write("OPEN.LOG", "open\r\n");
  const auto keep = shown_of("KEEP.LOG");
  const auto open = shown_of("OPEN.LOG");
  ASSERT_EQ(::chmod("KEEP.LOG", 0444), 0);
  open_.open_line_file("OPEN.LOG");
  const auto before = tree();
  EXPECT_EQ(erase_shown_code("KEEP.LOG", keep), console::code::path_file_access_error);
  EXPECT_EQ(erase_shown_code("OPEN.LOG", open), console::code::file_already_open);
  EXPECT_EQ(erase_shown_code("*.LOG", keep), console::code::bad_file_name);
  EXPECT_EQ(erase_shown_code("MISSING.LOG", keep), console::code::file_not_found);
  // A record of another file, or none: the file was not the one shown.
  open_.close_line_file();
  EXPECT_EQ(erase_shown_code("OPEN.LOG", keep), console::code::file_not_found);
  EXPECT_EQ(erase_shown_code("OPEN.LOG", std::nullopt), console::code::permission_denied);
  EXPECT_EQ(tree(), before);
}

// A writer that appends after the read that met the end, before the record
// is taken: the record holds the size read, so those bytes keep the file.
TEST_F(EraseFileTest, RecordCoversOnlyTheBytesRead) {
  write("CALLERS.LOG", shown_log);
  const int descriptor = ::open("CALLERS.LOG", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  char buffer[64];
  ASSERT_EQ(::read(descriptor, buffer, sizeof buffer), static_cast<ssize_t>(shown_log.size()));
  ASSERT_EQ(::read(descriptor, buffer, sizeof buffer), 0);
  std::ofstream("CALLERS.LOG", std::ios::binary | std::ios::app) << "CALLER THREE\r\n";
  const auto shown = console::host::shown(descriptor, shown_log.size());
  ::close(descriptor);
  ASSERT_TRUE(shown);
  EXPECT_EQ(erase_shown_code("CALLERS.LOG", shown), console::code::permission_denied);
  EXPECT_EQ(tree(), (std::map<std::string, std::string>{{"./CALLERS.LOG", shown_log + "CALLER THREE\r\n"}}));
}

// This thread without one capability while the object lives.
class WithoutCapability {
 public:
  explicit WithoutCapability(int capability) {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct less[2] = {saved_[0], saved_[1]};
    less[capability / 32].effective &= ~(1u << (capability % 32));
    dropped_ = ::syscall(SYS_capset, &header_, less) == 0;
  }
  ~WithoutCapability() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
  }
  bool dropped() const { return dropped_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// Where no lease can be had (here: a file of another user, without
// CAP_LEASE), the unchanged check alone decides; a holder is not seen then.
TEST_F(EraseFileTest, WithoutALeaseTheUnchangedCheckDecides) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the log to another user";
  const WithoutCapability no_lease(CAP_LEASE);
  ASSERT_TRUE(no_lease.dropped());
  const uid_t nobody = 65534;
  for (const bool appended : {true, false}) {
    SCOPED_TRACE(appended ? "appended" : "held open");
    write("CALLERS.LOG", shown_log);
    ASSERT_EQ(::chown("CALLERS.LOG", nobody, nobody), 0);
    const auto shown = shown_of("CALLERS.LOG");
    const int holder = ::open("CALLERS.LOG", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_NE(::fcntl(holder, F_SETLEASE, F_RDLCK), 0);  // no lease for this user here
    EXPECT_EQ(errno, EACCES);
    if (appended) {
      ASSERT_EQ(::write(holder, "X\r\n", 3), 3);
    }
    EXPECT_EQ(erase_shown_code("CALLERS.LOG", shown), appended ? console::code::permission_denied : 0);
    ::close(holder);
    EXPECT_EQ(tree().size(), appended ? 1u : 0u);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
  }
}

// A node that opens the log while the lease is held breaks it, and the
// kernel signals the holder (SIGIO, whose default ends the process). Erases
// beside a thread that opens the log without pause: the program lives on,
// and every erase either deleted the file or left it whole.
TEST_F(EraseFileTest, LeaseBreakNeverEndsTheProgram) {
  std::atomic<bool> done{false};
  std::atomic<int> breaks{0};
  std::thread opener([&] {
    while (!done) {
      const int descriptor = ::open("CALLERS.LOG", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (descriptor >= 0) {
        ::close(descriptor);
      } else if (errno == EWOULDBLOCK) {
        ++breaks;  // it met the lease, and broke it
      }
    }
  });
  int deleted = 0;
  for (int round = 0; round < 2000 && breaks < 20; ++round) {
    write("CALLERS.LOG", shown_log);
    const int code = erase_shown_code("CALLERS.LOG", shown_of("CALLERS.LOG"));
    if (code == 0) {
      ++deleted;
      EXPECT_FALSE(exists("CALLERS.LOG"));
    } else {
      EXPECT_EQ(code, console::code::permission_denied);
      EXPECT_EQ(tree(), (std::map<std::string, std::string>{{"./CALLERS.LOG", shown_log}}));
      fs::remove("CALLERS.LOG");
    }
  }
  done = true;
  opener.join();
  RecordProperty("lease_breaks", breaks.load());
  RecordProperty("deleted", deleted);
  if (breaks == 0) GTEST_SKIP() << "no open met a lease in 2000 erases";
}

}  // namespace
