// The whole program on the test platform, in a scratch board directory,
// with the real bundled interpreter and a real printer device.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/drive_map.h"
#include "menu/program.h"
#include "posix/printer_device.h"
#include "posix/spawn_interpreter.h"
#include "support/fake_platform.h"

namespace support {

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
  bool wait_for(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  std::string path_;
  std::string previous_;
};

// A pseudo-terminal standing in for a printer: the program writes to its
// slave side, the test reads exactly what arrived from the master.
class PtyPrinter {
 public:
  PtyPrinter();
  ~PtyPrinter();
  const std::string& path() const { return slave_path_; }
  // Everything written since the last call.
  std::string take();
  // From now on the device refuses a second open, as lp and usblp do. Run
  // as root, programs started afterwards lose the capability that would let
  // them open it anyway (an ordinary user never has it).
  void make_exclusive();
  // Fills the device's buffer, as a printer that takes no more bytes: the
  // next write must wait.
  void fill();

 private:
  int master_ = -1;
  std::string slave_path_;
};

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
  // Before the first program() or run(): which printer the heading goes to,
  // a device's path or "cups:QUEUE" (the interpreter's copy uses
  // ZURORA_PRINTER, set to the same value).
  void use_printer(const std::string& path);
  menu::Program& program();
  int run();
  // What the interpreter wrote on its standard output and error.
  std::string interpreter_output() const;

 private:
  std::string printer_path_ = "/dev/null";
  std::string output_path_;
  ScopedEnv comspec_{"COMSPEC", std::nullopt};
  std::optional<ScopedEnv> printer_env_;
  std::unique_ptr<platform::PrinterChannel> printer_;
  std::unique_ptr<platform::SpawnInterpreter> interpreter_;
  std::unique_ptr<menu::Program> program_;
};

}  // namespace support
