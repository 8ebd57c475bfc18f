// The line reader over small fixture files, and opening by name. Each test
// runs in a scratch directory that is the working directory meanwhile.
#include "console/line_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/failure.h"
#include "console/termination.h"
#include "support/board.h"

namespace {

using namespace std::string_literals;

class LineFileTest : public ::testing::Test {
 protected:
  void TearDown() override { file_.close_line_file(); }

  support::ScratchDir scratch_;

  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Every line as a caller reads them: at_end before each read_line.
  std::vector<std::string> read_all(const std::string& name) {
    file_.open_line_file(name);
    std::vector<std::string> lines;
    while (!file_.at_end()) lines.push_back(file_.read_line());
    return lines;
  }
  // The code a call raises, 0 when it raises none.
  template <typename F>
  static int code_of(F&& call) {
    try {
      call();
    } catch (const console::Failure& failure) {
      return failure.code();
    }
    return 0;
  }

  console::LineFile file_;
};

struct ReadCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

std::string xs(std::size_t count) { return std::string(count, 'x'); }

const std::vector<ReadCase>& read_cases() {
  static const std::vector<ReadCase> cases = {
      {"empty file", "", {}},
      {"1Ah first", "\x1A" "AB\r\n", {}},
      {"CR LF", "AB\r\nCD\r\n", {"AB", "CD"}},
      {"lone CR", "AB\rCD", {"AB", "CD"}},
      {"LF inside", "AB\nCD\n", {"AB\nCD\n"}},
      {"LF CR inside", "AB\n\rCD\r\n", {"AB\n\rCD"}},
      {"1Ah mid-line", "AB\x1A" "CD\r\n", {"AB"}},
      {"last line without end", "AB\r\nCD", {"AB", "CD"}},
      {"NUL dropped", "A\0B\0\r\n\0"s, {"AB", ""}},
      {"NUL between LF and CR", "A\n\0\rB\r\n"s, {"A\n\rB"}},
      {"empty lines", "AB\r\n\r\n\r\nCD\r\n", {"AB", "", "", "CD"}},
      {"CR CR", "AB\r\rCD", {"AB", "", "CD"}},
      {"LF CR CR", "A\n\r\rB", {"A\n\r", "B"}},
      {"CR then 1Ah", "AB\r\x1A\nCD", {"AB"}},
      {"CR then NUL starts the next line", "AB\r\0\nC"s, {"AB", "\nC"}},
      {"control bytes kept", "\x01\x1B[2J\t\x08\x7F\xFF\r\n", {"\x01\x1B[2J\t\x08\x7F\xFF"}},
      // Past sixteen bytes the scan meets control bytes that are text first.
      {"control bytes in a long line", "\t\x01" + xs(20) + "\x19\t\x1B" + xs(20) + "\x0C\r\nB",
       {"\t\x01" + xs(20) + "\x19\t\x1B" + xs(20) + "\x0C", "B"}},
      {"300 characters", xs(300) + "\r\n" + "END", {xs(300), "END"}},
      {"32,766 characters", xs(32766) + "\r\nEND\r\n", {xs(32766), "END"}},
      // The 512-byte buffer boundary falls between bytes 511 and 512.
      {"CR | LF", xs(511) + "\r\nNEXT\r\n", {xs(511), "NEXT"}},
      {"CR | other byte", xs(511) + "\rNEXT", {xs(511), "NEXT"}},
      {"LF | CR", xs(511) + "\n\rY\r\n", {xs(511) + "\n\rY"}},
      {"| 1Ah", xs(512) + "\x1A" + "Z\r\n", {xs(512)}},
      {"CR | 1Ah", xs(511) + "\r\x1A" + "Z\r\n", {xs(511)}},
      {"line over two boundaries", xs(1200) + "\r\nEND", {xs(1200), "END"}},
  };
  return cases;
}

TEST_F(LineFileTest, ReadTable) {
  for (const auto& c : read_cases()) {
    SCOPED_TRACE(c.what);
    write("CASE.TXT", c.bytes);
    EXPECT_EQ(read_all("CASE.TXT"), c.lines);
    // What was shown is the whole file, bytes after a 1Ah included.
    ASSERT_TRUE(file_.shown());
    EXPECT_EQ(file_.shown()->size, c.bytes.size());
    EXPECT_EQ(file_.shown()->file, file_.identity());
    // At the end it stays at the end, and a further read fails.
    EXPECT_TRUE(file_.at_end());
    EXPECT_EQ(code_of([&] { file_.read_line(); }), console::code::input_past_end);
    EXPECT_TRUE(file_.is_open());
    file_.close_line_file();
  }
}

TEST_F(LineFileTest, AtEndTakesNoByte) {
  write("A.TXT", "AB\r\nCD");
  file_.open_line_file("A.TXT");
  EXPECT_FALSE(file_.at_end());
  EXPECT_FALSE(file_.at_end());
  EXPECT_EQ(file_.read_line(), "AB");
  EXPECT_FALSE(file_.at_end());
  EXPECT_EQ(file_.read_line(), "CD");
  EXPECT_TRUE(file_.at_end());
}

// The record of what was shown is taken as the reading meets the end, and
// no later: lines a writer appends after it are not part of it.
TEST_F(LineFileTest, ShownFileIsTakenAtTheEnd) {
  write("A.TXT", "AB\r\nCD\r\n");
  file_.open_line_file("A.TXT");
  EXPECT_FALSE(file_.shown());
  EXPECT_EQ(file_.read_line(), "AB");
  EXPECT_EQ(file_.read_line(), "CD");
  EXPECT_FALSE(file_.shown());  // the end is not met until it is looked for
  EXPECT_TRUE(file_.at_end());
  const auto shown = file_.shown();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->size, 8u);
  std::ofstream("A.TXT", std::ios::binary | std::ios::app) << "EF\r\n";
  EXPECT_TRUE(file_.at_end());
  EXPECT_EQ(file_.shown(), shown);
  file_.close_line_file();
  EXPECT_FALSE(file_.shown());

  // A 1Ah that ends a line read without at_end ends the reading too.
  write("B.TXT", "AB\x1A" "CD");
  file_.open_line_file("B.TXT");
  EXPECT_EQ(file_.read_line(), "AB");
  ASSERT_TRUE(file_.shown());
  EXPECT_EQ(file_.shown()->size, 5u);
}

TEST_F(LineFileTest, ReadLineWithoutAtEnd) {
  // read_line finds the end by itself too.
  write("A.TXT", "AB\x1A");
  file_.open_line_file("A.TXT");
  EXPECT_EQ(file_.read_line(), "AB");
  EXPECT_EQ(code_of([&] { file_.read_line(); }), console::code::input_past_end);
}

TEST_F(LineFileTest, LineOverTheLimitFailsAndTheFileStaysOpen) {
  for (const std::size_t length : {std::size_t{32767}, std::size_t{40000}}) {
    SCOPED_TRACE(length);
    const std::string bytes = "FIRST\r\n" + xs(length) + "\r\nLAST\r\n";
    write("LONG.TXT", bytes);
    file_.open_line_file("LONG.TXT");
    EXPECT_EQ(file_.read_line(), "FIRST");
    EXPECT_EQ(code_of([&] { file_.read_line(); }), console::code::illegal_function_call);
    EXPECT_TRUE(file_.is_open());
    EXPECT_EQ(code_of([&] { file_.open_line_file("LONG.TXT"); }), console::code::file_already_open);
    file_.close_line_file();
    EXPECT_EQ(contents("LONG.TXT"), bytes);
  }
}

TEST_F(LineFileTest, LimitCountsTheLineEndBytesKeptInside) {
  // 32,765 letters and an LF make 32,766 characters; the CR after that LF
  // is text as well, and one too many.
  write("FITS.TXT", xs(32765) + "\n");
  EXPECT_EQ(read_all("FITS.TXT"), std::vector<std::string>{xs(32765) + "\n"});
  file_.close_line_file();
  write("OVER.TXT", xs(32765) + "\n\r\n");
  file_.open_line_file("OVER.TXT");
  EXPECT_EQ(code_of([&] { file_.read_line(); }), console::code::illegal_function_call);
}

TEST_F(LineFileTest, OpenFailures) {
  ASSERT_TRUE(std::filesystem::create_directory("SUBDIR"));
  write("REAL.TXT", "x\r\n");
  struct Case {
    const char* name;
    int code;
  };
  const Case cases[] = {
      {"", console::code::bad_file_name_or_number},
      {"*.TXT", console::code::bad_file_name},
      {"REAL.TX?", console::code::bad_file_name},
      {"A:REAL.TXT", console::code::device_unavailable},
      {"MISSING.TXT", console::code::file_not_found},
      {"NODIR\\REAL.TXT", console::code::path_not_found},
      {"REAL.TXT\\X.TXT", console::code::path_not_found},
      {"SUBDIR", console::code::path_file_access_error},
      {".", console::code::path_file_access_error},
      {"..", console::code::path_file_access_error},  // the folder above, no file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(code_of([&] { file_.open_line_file(c.name); }), c.code);
    EXPECT_FALSE(file_.is_open());
    EXPECT_EQ(code_of([&] { file_.at_end(); }), console::code::bad_file_name_or_number);
  }
  EXPECT_EQ(contents("REAL.TXT"), "x\r\n");
}

TEST_F(LineFileTest, OpenUnreadableFile) {
  write("SECRET.TXT", "x\r\n");
  if (!support::make_unreadable("SECRET.TXT"))
    GTEST_SKIP() << "this user reads every file (root, or Windows' permissions under wine)";
  EXPECT_EQ(code_of([&] { file_.open_line_file("SECRET.TXT"); }), console::code::path_file_access_error);
  EXPECT_FALSE(file_.is_open());
}

TEST_F(LineFileTest, OpenWhileOpenKeepsTheFirstFile) {
  write("FIRST.TXT", "ONE\r\nTWO\r\n");
  write("SECOND.TXT", "OTHER\r\n");
  file_.open_line_file("FIRST.TXT");
  EXPECT_EQ(file_.read_line(), "ONE");
  // The name is checked before the channel, as the rules come first.
  EXPECT_EQ(code_of([&] { file_.open_line_file(""); }), console::code::bad_file_name_or_number);
  EXPECT_EQ(code_of([&] { file_.open_line_file("SECOND.TXT"); }), console::code::file_already_open);
  EXPECT_TRUE(file_.is_open());
  EXPECT_EQ(file_.full_name(), "C:FIRST.TXT");
  EXPECT_EQ(file_.read_line(), "TWO");
  EXPECT_TRUE(file_.at_end());
}

TEST_F(LineFileTest, ClosedChannel) {
  file_.close_line_file();  // nothing open: nothing happens
  EXPECT_FALSE(file_.is_open());
  EXPECT_FALSE(file_.identity().has_value());
  EXPECT_EQ(code_of([&] { file_.at_end(); }), console::code::bad_file_name_or_number);
  EXPECT_EQ(code_of([&] { file_.read_line(); }), console::code::bad_file_name_or_number);

  write("A.TXT", "AB\r\n");
  file_.open_line_file("A.TXT");
  file_.close_line_file();
  EXPECT_FALSE(file_.is_open());
  EXPECT_EQ(code_of([&] { file_.read_line(); }), console::code::bad_file_name_or_number);
  // Closed, it opens again from the first line.
  EXPECT_EQ(read_all("A.TXT"), std::vector<std::string>{"AB"});
}

TEST_F(LineFileTest, OpensUnderAnyCaseAndKeepsTheFullName) {
  ASSERT_TRUE(std::filesystem::create_directory("Logs"));
  write("Logs/CALLERS.LOG", "CALLER ONE\r\n");
  EXPECT_EQ(read_all("logs/callers.log"), std::vector<std::string>{"CALLER ONE"});
  EXPECT_EQ(file_.full_name(), "C:LOGS\\CALLERS.LOG");
  ASSERT_TRUE(file_.identity().has_value());
  EXPECT_EQ(file_.identity()->inode, support::file_number("Logs/CALLERS.LOG"));
}

TEST_F(LineFileTest, FifoIsNoTextFile) {
  // Opening must neither hang on a FIFO without a writer nor read one.
  if (!support::make_fifo("PIPE.TXT")) GTEST_SKIP() << "no FIFOs in this file system";
  EXPECT_EQ(code_of([&] { file_.open_line_file("PIPE.TXT"); }), console::code::path_file_access_error);
  EXPECT_FALSE(file_.is_open());
}

TEST_F(LineFileTest, DeviceErrorOnReadLeavesTheFileOpen) {
  // The memory file of a process is a regular file whose first bytes, at
  // the unmapped address 0, cannot be read: a real EIO.
  if (support::on_windows() || !std::ifstream("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem to read";
  std::filesystem::current_path("/proc/self");
  file_.open_line_file("MEM");
  EXPECT_EQ(code_of([&] { file_.at_end(); }), console::code::device_io_error);
  EXPECT_EQ(code_of([&] { file_.read_line(); }), console::code::device_io_error);
  EXPECT_TRUE(file_.is_open());
  EXPECT_EQ(code_of([&] { file_.open_line_file("MEM"); }), console::code::file_already_open);
}

}  // namespace

namespace {

// Lines of up to a thousand bytes (line ends included) that fill exactly
// `size` bytes; their texts go to `texts`.
std::string filler_lines(std::size_t size, std::vector<std::string>& texts) {
  std::string out;
  while (out.size() < size) {
    const std::size_t length = std::min<std::size_t>(1000, size - out.size());
    texts.push_back(std::string(length - 2, 'f'));
    out += texts.back() + "\r\n";
  }
  return out;
}

// The line rules where the buffer's blocks meet: each case puts `middle` so
// that its first byte is the last of the first block.
struct SeamCase {
  const char* name;
  std::string middle;
  std::vector<std::string> lines;  // after the first line of filler
};

class LineFileSeam : public LineFileTest, public testing::WithParamInterface<SeamCase> {};

TEST_P(LineFileSeam, BlocksMeetInvisibly) {
  const SeamCase& c = GetParam();
  // Lines that fill the first block but its last byte.
  std::vector<std::string> want;
  const std::string filler = filler_lines(console::LineFile::buffer_size - 1, want);
  write("SEAM.TXT", filler + c.middle);
  want.insert(want.end(), c.lines.begin(), c.lines.end());
  EXPECT_EQ(read_all("SEAM.TXT"), want);
}

const SeamCase seam_cases[] = {
    {"text_at_the_seam", "A\r\nB\r\n", {"A", "B"}},
    {"cr_last_lf_first", "\r\nB\r\n", {"", "B"}},
    {"lone_cr_at_the_seam", "\rB\r\n", {"", "B"}},
    {"lf_then_cr_across", "A\n\rB\r\n", {"A\n\rB"}},
    {"nul_at_the_seam", std::string("\0A\r\n", 4), {"A"}},
    {"ctrl_z_at_the_seam", "\x1a" "B\r\n", {}},
    {"ctrl_z_after_cr_at_the_seam", "\r\x1a" "B\r\n", {""}},
    {"text_across_without_end", "ABCDEF", {"ABCDEF"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LineFileSeam, testing::ValuesIn(seam_cases),
                         [](const testing::TestParamInfo<SeamCase>& row) { return std::string(row.param.name); });

// The limit holds for a line that starts in one block and ends in another,
// and one that spans several.
TEST_F(LineFileTest, LimitAcrossBlocks) {
  const std::size_t block = console::LineFile::buffer_size;
  std::vector<std::string> want;
  const std::string filler = filler_lines(block - 100, want);
  write("FITS.TXT", filler + xs(32766) + "\r\n" + xs(2 * block) + "\r\nNEXT\r\n");
  file_.open_line_file("FITS.TXT");
  for (const std::string& line : want) EXPECT_EQ(file_.read_line(), line);
  EXPECT_EQ(file_.read_line(), xs(32766));
  EXPECT_EQ(code_of([&] { file_.read_line(); }), console::code::illegal_function_call);
  EXPECT_TRUE(file_.is_open());
  EXPECT_TRUE(file_.is_open());
  file_.close_line_file();
  // Dropped NULs do not count: a line of three blocks of them and a few letters.
  write("NULS.TXT", std::string(3 * block, '\0') + "ok\r\n");
  EXPECT_EQ(read_all("NULS.TXT"), std::vector<std::string>{"ok"});
}

// A request to end is seen at the next refill of the buffer, also inside
// one long line of dropped bytes.
TEST_F(LineFileTest, RequestToEndIsSeenAtTheNextBlock) {
  write("NULS.TXT", std::string(3 * console::LineFile::buffer_size, '\0') + "ok\r\n");
  file_.open_line_file("NULS.TXT");
  console::request_termination();
  bool ended = false;
  try {
    file_.read_line();
  } catch (const console::Terminated&) {
    ended = true;
  }
  console::withdraw_termination();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(file_.is_open());
}

}  // namespace
