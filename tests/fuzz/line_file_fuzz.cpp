// Fuzz target for the line reader. The input is written to a file in a
// scratch directory (the working directory while it is read) and read through
// LineFile as a caller does: at_end before each read_line.
//
// A plain byte-at-a-time model of the line rules, with no buffer, must give
// the same lines and fail at the same line; so the 512-byte buffer can never
// change what a file means. Beside that: no line holds NUL or exceeds the
// limit, the lines never hold more bytes than the file, and the reading ends.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/failure.h"
#include "console/line_file.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// What reading a file gives: its lines, and whether a line was too long.
struct Reading {
  std::vector<std::string> lines;
  bool too_long = false;
};

Reading model(const std::uint8_t* data, std::size_t size) {
  Reading out;
  std::size_t i = 0;
  const auto at_end = [&] { return i >= size || data[i] == 0x1A; };
  while (!at_end()) {
    std::string text;
    bool after_lf = false;
    while (!at_end()) {
      const std::uint8_t byte = data[i];
      if (byte == 0x00) {
        ++i;
        continue;
      }
      if (byte == 0x0D && !after_lf) {
        ++i;
        if (i < size && data[i] == 0x0A) ++i;
        break;
      }
      if (text.size() == console::LineFile::max_line_length) {
        out.too_long = true;
        return out;
      }
      text += static_cast<char>(byte);
      after_lf = byte == 0x0A;
      ++i;
    }
    out.lines.push_back(std::move(text));
  }
  return out;
}

// The scratch directory, made once. The run goes into it only while it
// reads, so that libFuzzer's own relative paths keep working.
class InScratchDirectory {
 public:
  InScratchDirectory() : home_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // Removed again when the fuzzer exits.
    static const struct Scratch {
      Scratch() {
        char pattern[] = "/tmp/zurora-fuzz-linefile-XXXXXX";
        require(::mkdtemp(pattern) != nullptr);
        path = pattern;
      }
      ~Scratch() {
        ::unlink((path + "/FUZZ.TXT").c_str());
        ::rmdir(path.c_str());
      }
      std::string path;
    } scratch;
    require(home_ >= 0 && ::chdir(scratch.path.c_str()) == 0);
  }
  ~InScratchDirectory() {
    require(::fchdir(home_) == 0);
    ::close(home_);
  }
  InScratchDirectory(const InScratchDirectory&) = delete;
  InScratchDirectory& operator=(const InScratchDirectory&) = delete;

 private:
  int home_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InScratchDirectory scratch;
  const int descriptor = ::open("FUZZ.TXT", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  require(descriptor >= 0);
  require(::write(descriptor, data, size) == static_cast<ssize_t>(size));
  ::close(descriptor);

  Reading got;
  console::LineFile file;
  file.open_line_file("fuzz.txt");
  std::size_t total = 0;
  try {
    // Each line takes at least one byte, so more reads than bytes mean a loop.
    for (std::size_t reads = 0; !file.at_end(); ++reads) {
      require(reads <= size);
      std::string line = file.read_line();
      require(line.size() <= console::LineFile::max_line_length);
      require(line.find('\0') == std::string::npos);
      total += line.size();
      got.lines.push_back(std::move(line));
    }
    require(total <= size);
    // At the end it stays there.
    require(file.at_end());
    bool past_end = false;
    try {
      file.read_line();
    } catch (const console::Failure& failure) {
      past_end = failure.code() == console::code::input_past_end;
    }
    require(past_end);
  } catch (const console::Failure& failure) {
    require(failure.code() == console::code::illegal_function_call);
    got.too_long = true;
  }
  require(file.is_open());
  file.close_line_file();

  const Reading want = model(data, size);
  require(got.too_long == want.too_long);
  require(got.lines == want.lines);
  return 0;
}
