// The LineFile: the system's one file channel, read line by line through a
// buffer filled in large blocks. Only the current line and one block are
// ever held, so memory does not grow with the file. Every failure is raised as console::Failure, and a
// failure while a file is open leaves it open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/host_files.h"
#include "console/shown_file.h"

namespace console {

class LineFile {
 public:
  static constexpr std::size_t buffer_size = 64 * 1024;
  static constexpr std::size_t max_line_length = 32766;

  LineFile() = default;
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // Opens the named text file for reading. An empty name: "Bad file name or
  // number"; a file already open: "File already open" (it stays open).
  void open_line_file(std::string_view name);
  // True when no further line can be read.
  bool at_end();
  // The next line, without its line end. At the end: "Input past end of
  // file"; a line over 32,766 characters: "Illegal function call".
  std::string read_line();
  // The same, valid until the next call on the file: most lines are taken
  // where they lie in the buffer, with no copy.
  std::string_view read_line_view();
  // Does nothing when no file is open.
  void close_line_file();

  bool is_open() const { return handle_ != host::no_handle; }
  // The open file's host identity; nullopt when none is open.
  std::optional<FileIdentity> identity() const;
  // The file as it stood when the reading reached its end (the end of the
  // file or a 1Ah); nullopt before that, or when the host could not tell.
  const std::optional<ShownFile>& shown() const { return shown_; }
  // The full name it was opened under, "C:\..."; empty when none is open.
  const std::string& full_name() const { return full_name_; }

 private:
  void require_open() const;
  // The next byte without taking it; false at the end of the file or at a
  // 1Ah, which both clear the more-data flag for good.
  bool peek(unsigned char& byte);
  void refill();
  // The more-data flag is cleared for good: at the end of the file, or at a 1Ah.
  void reach_end(bool at_end_of_file);
  // The line rules byte run by byte run, across refills, into line_.
  void gather_line();

  host::Handle handle_ = host::no_handle;
  FileIdentity identity_{};
  std::string full_name_;
  std::unique_ptr<unsigned char[]> buffer_;  // buffer_size bytes, from the first open on
  std::size_t count_ = 0;     // bytes in the buffer
  std::size_t position_ = 0;  // the next byte to take
  bool more_data_ = false;
  std::uint64_t bytes_read_ = 0;  // since the open
  std::optional<ShownFile> shown_;
  std::string line_;  // a line that could not be taken in place
};

}  // namespace console
