// A pseudo-terminal standing in for a printer: the program writes to its
// slave side, the test reads exactly what arrived from the master.
#pragma once

#include <string>

namespace support {

class PtyPrinter {
 public:
  PtyPrinter();
  ~PtyPrinter();
  PtyPrinter(const PtyPrinter&) = delete;
  PtyPrinter& operator=(const PtyPrinter&) = delete;
  const std::string& path() const { return slave_path_; }
  // Everything written since the last call.
  std::string take();
  // From now on the device refuses a second open, as lp and usblp do. Run
  // as root, programs started afterwards lose the capability that would let
  // them open it anyway (an ordinary user never has it).
  void make_exclusive();
  // Passes every byte through as written, with no line end translated,
  // for programs that write to the device as it is.
  void make_raw();
  // Fills the device's buffer, as a printer that takes no more bytes: the
  // next write must wait.
  void fill();

 private:
  int master_ = -1;
  std::string slave_path_;
};

}  // namespace support
