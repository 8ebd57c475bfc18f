// The whole program on the test platform, in a scratch board directory,
// with the real bundled interpreter and a real printer device. What the
// scenarios need from the host (the interpreter and printer a Scenario
// runs with, a printer whose bytes a test reads, the environment) is
// declared here and made in a source of each platform's own
// (support/posix/, support/windows/), which the build picks.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/drive_map.h"
#include "program/program.h"
#include "support/fake_platform.h"

namespace support {

// Whether the tests run on Windows (under wine here): for the few cases a
// platform cannot do at all, which are skipped there with the reason.
bool on_windows();

// A fresh directory that is the working directory while the object lives.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  void write(const std::string& name, std::string_view content) const;
  bool exists(const std::string& name) const;
  std::string read(const std::string& name) const;
  // The names in the directory, sorted, one per line.
  std::string listing() const;
  // Copies the demo board's files in.
  void copy_demo() const;
  // Waits until `name` exists; false after `limit`.
  bool wait_for(const std::string& name,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  std::string path_;
  std::string previous_;
};

// A printer whose bytes the test reads, exactly as they reached it: a
// pseudo-terminal's other end on Linux, a file on Windows.
class CapturedPrinter {
 public:
  CapturedPrinter();
  ~CapturedPrinter();
  CapturedPrinter(const CapturedPrinter&) = delete;
  CapturedPrinter& operator=(const CapturedPrinter&) = delete;
  // What ZURORA_PRINTER names it by.
  const std::string& path() const;
  // Everything written since the last call.
  std::string take();
  // From now on the device refuses a second open, as lp and usblp do (Linux
  // only: on Windows a file's sharing is the opener's to say).
  void make_exclusive();

  struct Device;

 private:
  std::unique_ptr<Device> device_;
};

// The printer paths of the real devices the tests use: one that takes
// every byte, and one that refuses the job at its first byte (out of paper
// on Linux; on Windows, which has no such device, a printer that is not
// there, refused at the open).
std::string working_printer();
std::string refusing_printer();

// A file another program holds open for appending while the object lives,
// as a board node does with its log.
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path);
  ~HeldOpen();
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool is_open() const;
  // Appends through the open file; false when not all of it was written.
  bool append(std::string_view bytes);

  struct File;

 private:
  std::unique_ptr<File> file_;
};

// Makes a FIFO at `path`; false where the platform has none (Windows).
bool make_fifo(const std::string& path);
// Takes every permission to read the file away; false where that cannot
// stop this user (root, or Windows' permissions under wine).
bool make_unreadable(const std::string& path);
// The number the file system knows the file by: its inode, or on Windows
// its file index.
std::uint64_t file_number(const std::string& path);

// Sets the environment variable (nullopt: removes it), for this program
// and the programs it starts.
void set_env(const char* name, const std::optional<std::string>& value);

// An environment variable set for the object's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// The program's drive map for the object's lifetime (ZURORA_DRIVES's
// value, which must be good); the defaults again afterwards.
class ScopedDriveMap {
 public:
  explicit ScopedDriveMap(std::string_view value);
  ~ScopedDriveMap();
  ScopedDriveMap(const ScopedDriveMap&) = delete;
  ScopedDriveMap& operator=(const ScopedDriveMap&) = delete;
};

class Scenario : public FakeTerminal {
 public:
  Scenario();
  ~Scenario();

  ScratchDir dir;
  // Before the first program() or run(): which printer the heading goes to
  // (the interpreter's copy uses ZURORA_PRINTER, set to the same value).
  void use_printer(const std::string& path);
  program::Program& program();
  int run();
  // What the interpreter wrote on its standard output and error.
  std::string interpreter_output() const;

  // The interpreter and printer of the platform, with the file the
  // interpreter's output goes to.
  struct Host;

 private:
  std::string printer_path_ = working_printer();
  ScopedEnv comspec_{"COMSPEC", std::nullopt};
  std::optional<ScopedEnv> printer_env_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<program::Program> program_;
};

}  // namespace support
