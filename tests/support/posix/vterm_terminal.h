// libvterm, a real terminal emulator, as a test terminal: xterm-class,
// UTF-8, with bold showing the bright colours and background colour erase,
// answering queries as xterm does.
#pragma once

#include <functional>
#include <string_view>

#include "support/test_terminal.h"

struct VTerm;
struct VTermScreen;

namespace support {

class VtermTerminal : public TestTerminal {
 public:
  explicit VtermTerminal(int rows = 25, int columns = 80);
  ~VtermTerminal() override;
  VtermTerminal(const VtermTerminal&) = delete;
  VtermTerminal& operator=(const VtermTerminal&) = delete;

  void feed(std::string_view bytes) override;
  TermCell cell(int row, int column) const override;
  TermCursor cursor() const override;
  int bells() const override { return bells_; }

  // What the terminal answers (to a cursor position query, a DECRQSS);
  // dropped unless set.
  std::function<void(std::string_view)> on_reply;

  // Callbacks from libvterm.
  bool visible_ = true;
  int shape_ = 0;
  bool blinking_ = true;
  int bells_ = 0;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace support
