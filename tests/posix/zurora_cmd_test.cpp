// The bundled interpreter as the program runs it: "zurora-cmd /C <line>" in
// the board's directory, printing on the device ZURORA_PRINTER names. The
// printer is a pseudo-terminal the test reads, or /dev/full, or nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "console/ports.h"
#include "terminal/terminal_codes.h"
#include "terminal/renderer.h"
#include "posix/terminfo_profile.h"
#include "terminal/terminal_profile.h"
#include "support/board.h"
#include "support/strict_terminal.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A pseudo-terminal. The test holds the slave open too, so that what the
// interpreter wrote stays readable after it has ended.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_path_ = ptsname(master_);
    slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Pty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return slave_ >= 0; }
  const std::string& slave_path() const { return slave_path_; }

  // Everything that has arrived, waiting a little for stragglers.
  std::string drain(int wait_ms = 50) {
    std::string out;
    char buffer[4096];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, wait_ms) <= 0) break;
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string slave_path_;
};

struct Result {
  int status = -1;
  std::string out, err;
};

class ZuroraCmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zurora-cmd-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    board_ = root_ / "board";
    fs::create_directory(board_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Runs zurora-cmd in the board directory with these arguments after
  // argv[0]. `tty_out`: a terminal to use as standard output.
  Result run(const std::vector<std::string>& args, const std::string& printer,
             const std::string& tty_out = "") {
    fs::path out = root_ / "stdout", err = root_ / "stderr";
    pid_t pid = fork();
    if (pid == 0) {
      int o = tty_out.empty() ? ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                              : ::open(tty_out.c_str(), O_WRONLY | O_NOCTTY);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int in = ::open("/dev/null", O_RDONLY);
      if (o < 0 || e < 0 || in < 0 || chdir(board_.c_str()) != 0) _exit(125);
      dup2(in, 0);
      dup2(o, 1);
      dup2(e, 2);
      setenv("ZURORA_PRINTER", printer.c_str(), 1);
      if (in_child_) in_child_();
      std::vector<char*> argv{const_cast<char*>(ZURORA_CMD_PATH)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ZURORA_CMD_PATH, argv.data());
      _exit(126);
    }
    Result result;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (tty_out.empty()) result.out = read_file(out);
    result.err = read_file(err);
    return result;
  }

  // Every file in the board directory with its contents.
  std::map<std::string, std::string> board_files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(board_)) {
      files[entry.path().filename().string()] = read_file(entry.path());
    }
    return files;
  }

  fs::path root_, board_;
  // Runs in the child just before zurora-cmd starts: more environment,
  // descriptors to inherit.
  std::function<void()> in_child_;
};

std::string awkward_bytes() {
  // Line ends of every kind, NUL, Ctrl-Z in the middle and every byte value.
  std::string bytes = "First line\r\nLF only\nCR only\rNUL\0inside\x1a after Ctrl-Z\r\n";
  bytes += std::string("\0\x1a\x1b[2J", 6);
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes + "no line end";
}

TEST_F(ZuroraCmdTest, CopySendsTheFileUnchanged) {
  std::string bytes = awkward_bytes();
  write_file(board_ / "CALLERS.LOG", bytes);
  write_file(board_ / "heysysop.log", bytes + "2");
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"/C", "COPY CALLERS.LOG PRN:"}, bytes},
      {{"/C", "copy callers.log prn"}, bytes},
      {{"/c", "Copy", "Callers.Log", "lpt1:"}, bytes},
      {{"/C", "COPY HEYSYSOP.LOG LPT1"}, bytes + "2"},
      {{"/C", "  COPY\tHEYSYSOP.LOG   PRN:  "}, bytes + "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    Pty pty;
    ASSERT_TRUE(pty.ok());
    Result result = run(c.args, pty.slave_path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "        1 file(s) copied\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(pty.drain(), c.expected);
  }
  EXPECT_EQ(read_file(board_ / "CALLERS.LOG"), bytes);
}

TEST_F(ZuroraCmdTest, MissingFileIsReportedAndNothingPrinted) {
  write_file(board_ / "callers.log", "x");
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Result result = run({"/C", "COPY qvpurged.usr PRN:"}, pty.slave_path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "File not found - QVPURGED.USR\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(pty.drain(), "");
}

TEST_F(ZuroraCmdTest, PrinterFailuresGiveOneLineAndLeaveTheFile) {
  write_file(board_ / "callers.log", "the log\r\n");
  fs::create_directory(root_ / "not-a-printer");
  struct Case {
    std::string printer;
    std::string message;
  } cases[] = {
      {"/dev/full", "Out of paper error writing device PRN\n"},
      {(root_ / "no-such-printer").string(), "Device unavailable error writing device PRN\n"},
      {(root_ / "not-a-printer").string(), "Device unavailable error writing device PRN\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    Result result = run({"/C", "COPY CALLERS.LOG PRN:"}, c.printer);
    // Not 1, as for a file that is missing: the program learns that the
    // print is not whole.
    EXPECT_EQ(result.status, console::printer_failed_status);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(read_file(board_ / "callers.log"), "the log\r\n");
  EXPECT_TRUE(fs::is_empty(root_ / "not-a-printer"));
  EXPECT_FALSE(fs::exists(root_ / "no-such-printer"));
}

TEST_F(ZuroraCmdTest, ClsWritesNothingToAPipeOrFile) {
  Result result = run({"/C", "cls"}, "/dev/null");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// CLS leaves the screen cleared, whatever the terminal: a strict model of
// the one TERM names, holding text in its own colours, shows only blanks
// afterwards, the cursor at row 1, column 1, and what is written next comes
// in the terminal's own attributes again. The blanks are grey on black, the
// PC's own colours, where an erase gives them; where it gives the
// terminal's own colours (no bce), they are left so: the program, which
// knows it, makes black what it draws, so that no cell is sent twice. TERM
// empty stands for an unknown terminal.
TEST_F(ZuroraCmdTest, ClsClearsTheTerminalAndHomesTheCursor) {
  for (const char* term : {"xterm-256color", "screen", "ansi", ""}) {
    SCOPED_TRACE(std::string("TERM=") + term);
    support::ScopedEnv env("TERM", std::string(term));
    const platform::ProfileChoice choice = platform::choose_profile(term, terminal::Charset::utf8);
    ASSERT_TRUE(choice.profile);
    const terminal::TerminalCodes codes(*choice.profile);
    support::StrictTerminal terminal(*choice.profile);
    terminal.feed(codes.cup(5, 10) + "C:\\BBS>" + codes.cup(25, 70) + "last row");
    Pty screen;
    ASSERT_TRUE(screen.ok());
    Result result = run({"/C", "CLS"}, "/dev/null", screen.slave_path());
    EXPECT_EQ(result.status, 0);
    terminal.feed(screen.drain());
    EXPECT_EQ(terminal.errors(), "");
    const bool own_colours = terminal::Renderer(*choice.profile).clear_keeps_own_colours();
    EXPECT_EQ(own_colours, !choice.profile->bce);
    // A terminal that may wrap at once cannot have its bottom right cell
    // written, nor, without bce, erased in black.
    const bool corner_left = choice.profile->wraps_at_once() && !choice.profile->bce;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        if (corner_left && r == 25 && c == 80) continue;
        const support::TermCell cell = terminal.cell(r, c);
        ASSERT_TRUE(cell.ch == U' ' && cell.bg == (own_colours ? -1 : 0)) << "row " << r << " column " << c;
      }
    EXPECT_EQ(terminal.cursor().row, 1);
    EXPECT_EQ(terminal.cursor().column, 1);
    terminal.feed("x");
    EXPECT_EQ(terminal.cell(1, 1).bg, -1);
  }
}

TEST_F(ZuroraCmdTest, RefusedLinesTouchNoFile) {
  write_file(board_ / "callers.log", "the log\r\n");
  write_file(board_ / "heysysop.log", "other\r\n");
  auto before = board_files();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"/C", "DEL CALLERS.LOG"}, "Bad command or file name\n"},
      {{"/C", "ERASE *.*"}, "Bad command or file name\n"},
      {{"/C", "echo hello > new.txt"}, "Bad command or file name\n"},
      {{"/C", "COPY CALLERS.LOG HEYSYSOP.LOG"}, "Cannot copy to HEYSYSOP.LOG\n"},
      {{"/C", "COPY CALLERS.LOG NEW.LOG"}, "Cannot copy to NEW.LOG\n"},
      {{"/C", "COPY CALLERS.LOG"}, "Required parameter missing\n"},
      {{"/C", "COPY"}, "Required parameter missing\n"},
      {{"/C", "COPY CALLERS.LOG PRN: EXTRA"}, "Too many parameters - EXTRA\n"},
      {{"/C", "COPY /B CALLERS.LOG PRN:"}, "Invalid switch - /B\n"},
      {{"/C", "COPY CALL|ERS.LOG PRN:"}, "Invalid file name - CALL|ERS.LOG\n"},
      {{"/C", "COPY D:CALLERS.LOG PRN:"}, "Invalid drive - D:CALLERS.LOG\n"},
      {{"DEL", "CALLERS.LOG"}, "Usage: zurora-cmd /C <command line>\n"},
      {{}, "Usage: zurora-cmd /C <command line>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
    Pty pty;
    ASSERT_TRUE(pty.ok());
    Result result = run(c.args, pty.slave_path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(pty.drain(0), "");
  }
  EXPECT_EQ(board_files(), before);
}

TEST_F(ZuroraCmdTest, EmptyLineDoesNothing) {
  auto before = board_files();
  Result result = run({"/C"}, "/dev/null");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_EQ(board_files(), before);
}

}  // namespace

namespace {

// Drives as ZURORA_DRIVES maps them: C: is the host's root unless mapped,
// other letters exist only when mapped, ".." never leaves a mapped root.
TEST_F(ZuroraCmdTest, DrivesAreMappedFolders) {
  fs::create_directory(root_ / "mail");
  write_file(root_ / "mail" / "Mailer.Log", "the mailer log\r\n");
  write_file(root_ / "secret.log", "outside\r\n");
  write_file(board_ / "callers.log", "the callers log\r\n");
  const std::string mail = (root_ / "mail").string();
  const std::string missing = (root_ / "missing").string();
  struct Case {
    std::string drives;  // ZURORA_DRIVES; empty: not set
    std::string name;
    std::string printed;
    std::string message;  // on standard error
  } cases[] = {
      {"", "\\ETC\\PASSWD", read_file("/etc/passwd"), ""},
      {"D=" + mail, "D:\\MAILER.LOG", "the mailer log\r\n", ""},
      {"D=" + mail, "d:mailer.log", "the mailer log\r\n", ""},
      {"C=" + root_.string() + ",D=" + mail, "\\BOARD\\CALLERS.LOG", "the callers log\r\n", ""},
      {"C=" + mail, "callers.log", "the callers log\r\n", ""},  // relative: the working directory
      {"D=" + mail, "D:\\..\\SECRET.LOG", "", "Invalid file name - D:\\..\\SECRET.LOG\n"},
      {"D=" + mail, "E:\\MAILER.LOG", "", "Invalid drive - E:\\MAILER.LOG\n"},
      {"D=" + missing, "D:\\MAILER.LOG", "", "Invalid drive - D:\\MAILER.LOG\n"},
      {"D=mail", "callers.log", "",
       "zurora-cmd: ZURORA_DRIVES: \"D=mail\": the folder must be absolute, beginning with /\n"},
  };
  const auto before = board_files();
  for (auto& c : cases) {
    SCOPED_TRACE(c.drives + " " + c.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    in_child_ = [&c] {
      if (!c.drives.empty()) setenv("ZURORA_DRIVES", c.drives.c_str(), 1);
    };
    Result result = run({"/C", "COPY " + c.name + " PRN:"}, pty.slave_path());
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.status, c.message.empty() ? 0 : 1);
    EXPECT_EQ(pty.drain(), c.printed);
  }
  EXPECT_EQ(board_files(), before);
  EXPECT_EQ(read_file(root_ / "secret.log"), "outside\r\n");
}

// The channel the program hands down is used instead of opening the
// device (a file's at its end, wherever its offset stands); a value that
// names no usable channel prints nowhere, not even on the device
// ZURORA_PRINTER names.
TEST_F(ZuroraCmdTest, HandedPrinterChannel) {
  write_file(board_ / "callers.log", "the log\r\n");
  write_file(root_ / "plain", "keep\r\n");
  Pty device;
  Pty handed;
  ASSERT_TRUE(device.ok() && handed.ok());
  const std::string handed_path = handed.slave_path();
  const std::string plain = (root_ / "plain").string();
  struct Case {
    std::string value;  // ZURORA_PRINTER_FD
    int opens;          // 0: nothing at 7; 1: the handed device for writing; 2: for reading; 3: a plain file
    bool prints;
  } cases[] = {
      {"7", 1, true},
      {"7", 3, true},
      {"7", 2, false},
      {"7", 0, false},
      {"", 1, false},
      {"x", 1, false},
      {"-1", 1, false},
      {"7 ", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.value + "\" " + std::to_string(c.opens));
    in_child_ = [&c, handed_path, plain] {
      int fd = -1;
      if (c.opens == 1) fd = ::open(handed_path.c_str(), O_WRONLY | O_NOCTTY);
      if (c.opens == 2) fd = ::open(handed_path.c_str(), O_RDONLY | O_NOCTTY);
      if (c.opens == 3) fd = ::open(plain.c_str(), O_WRONLY);
      if (fd < 0) {
        ::close(7);
      } else {
        dup2(fd, 7);
      }
      // Bytes pass unchanged, as the program sets its printer.
      termios raw{};
      if (c.opens == 1 && tcgetattr(7, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(7, TCSANOW, &raw);
      }
      setenv("ZURORA_PRINTER_FD", c.value.c_str(), 1);
    };
    Result result = run({"/C", "COPY CALLERS.LOG PRN:"}, device.slave_path());
    EXPECT_EQ(result.status, c.prints ? 0 : console::printer_failed_status);
    EXPECT_EQ(result.err, c.prints ? "" : "Device unavailable error writing device PRN\n");
    EXPECT_EQ(handed.drain(), c.prints && c.opens == 1 ? "the log\r\n" : "");
    EXPECT_EQ(device.drain(), "");
  }
  EXPECT_EQ(read_file(root_ / "plain"), "keep\r\nthe log\r\n");
}

// A handed pipe whose reader has gone (the job it fed has failed): the
// copy stops with a message of its own, not killed without a word.
TEST_F(ZuroraCmdTest, HandedPipeWithoutAReaderIsAWriteFault) {
  write_file(board_ / "callers.log", "the log\r\n");
  in_child_ = [] {
    int fds[2];
    if (pipe(fds) != 0) _exit(125);
    ::close(fds[0]);
    dup2(fds[1], 7);
    setenv("ZURORA_PRINTER_FD", "7", 1);
  };
  Result result = run({"/C", "COPY CALLERS.LOG PRN:"}, "/dev/null");
  EXPECT_EQ(result.status, console::printer_failed_status);
  EXPECT_EQ(result.err, "Write fault error writing device PRN\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(read_file(board_ / "callers.log"), "the log\r\n");
}

}  // namespace
