// The line reader. Bytes are taken from the buffer one line at a time; runs
// of ordinary bytes are found sixteen at a time and taken whole, the few
// bytes that mean something (CR, LF, NUL, 1Ah) are handled one by one.
#include "console/line_file.h"

#include <bit>
#include <new>

#include "console/byte_scan.h"
#include "console/dos_name.h"
#include "console/failure.h"
#include "console/host_files.h"
#include "console/termination.h"

namespace console {

namespace {

constexpr unsigned char nul = 0x00;
constexpr unsigned char lf = 0x0A;
constexpr unsigned char cr = 0x0D;
constexpr unsigned char end_of_file = 0x1A;

// Where the run of bytes that are text as they stand ends. The four bytes
// that end it are all at most 1Ah, so sixteen bytes at a time are first
// asked that one question; a control byte that is text (a tab, say) only
// sends the scan on past it.
const unsigned char* end_of_run(const unsigned char* first, const unsigned char* last) {
#if defined(__SSE2__)
  const __m128i highest = _mm_set1_epi8(static_cast<char>(end_of_file));
  while (last - first >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const int low = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(block, highest), block));
    if (low == 0) {
      first += 16;
      continue;
    }
    const unsigned char* const found = first + std::countr_zero(static_cast<unsigned>(low));
    const unsigned char byte = *found;
    if (byte == nul || byte == lf || byte == cr || byte == end_of_file) return found;
    first = found + 1;
  }
#endif
  return find_byte<nul, lf, cr, end_of_file>(first, last);
}

// Appends to the line within its limit; the bytes past the limit stay unread.
void append(std::string& text, const unsigned char* bytes, std::size_t count) {
  if (text.size() + count > LineFile::max_line_length) throw Failure(code::illegal_function_call);
  try {
    text.append(reinterpret_cast<const char*>(bytes), count);
  } catch (const std::bad_alloc&) {
    throw Failure(code::out_of_string_space);
  }
}

}  // namespace

LineFile::~LineFile() { close_line_file(); }

void LineFile::open_line_file(std::string_view name) {
  if (name.empty()) throw Failure(code::bad_file_name_or_number);
  const DosName checked = check_dos_name(name, Wildcards::refused);
  if (is_open()) throw Failure(code::file_already_open);

  const std::string path = host_path(checked);
  // The buffer first, so that nothing is opened that could not be read.
  if (!buffer_) {
    try {
      buffer_ = std::make_unique<unsigned char[]>(buffer_size);
    } catch (const std::bad_alloc&) {
      throw Failure(code::out_of_memory);
    }
  }
  std::string full_name;
  try {
    full_name = checked.full_name();
  } catch (const std::bad_alloc&) {
    throw Failure(code::out_of_memory);
  }
  const host::Opened opened = host::open_for_reading(path);
  handle_ = opened.handle;
  identity_ = opened.identity;
  full_name_ = std::move(full_name);
  count_ = 0;
  position_ = 0;
  more_data_ = true;
  bytes_read_ = 0;
  shown_.reset();
}

void LineFile::close_line_file() {
  if (!is_open()) return;
  // A failing close loses nothing of a file opened only for reading.
  host::close(handle_);
  handle_ = host::no_handle;
  identity_ = {};
  full_name_.clear();
  count_ = 0;
  position_ = 0;
  more_data_ = false;
  shown_.reset();
}

std::optional<FileIdentity> LineFile::identity() const {
  if (!is_open()) return std::nullopt;
  return identity_;
}

void LineFile::require_open() const {
  if (!is_open()) throw Failure(code::bad_file_name_or_number);
}

void LineFile::refill() {
  // One line may be gigabytes of bytes that are dropped (NUL): a request to
  // end is looked at with every block.
  check_requests();
  // A refused read leaves the buffer empty and the flag set: the file stays
  // open and the same read may be tried again.
  count_ = 0;
  position_ = 0;
  count_ = host::read(handle_, buffer_.get(), buffer_size);
  bytes_read_ += count_;
}

void LineFile::reach_end(bool at_end_of_file) {
  more_data_ = false;
  // A writer may have appended since the read that found the end: the bytes
  // read up to it are what was shown. After a 1Ah the rest of the file is
  // never read, and the whole file counts as the one shown.
  shown_ = host::shown(handle_, at_end_of_file ? std::optional(bytes_read_) : std::nullopt);
}

bool LineFile::peek(unsigned char& byte) {
  if (!more_data_) return false;
  if (position_ == count_) refill();
  if (count_ == 0 || buffer_[position_] == end_of_file) {
    reach_end(count_ == 0);
    return false;
  }
  byte = buffer_[position_];
  return true;
}

bool LineFile::at_end() {
  require_open();
  unsigned char byte;
  return !peek(byte);
}

std::string LineFile::read_line() { return std::string(read_line_view()); }

std::string_view LineFile::read_line_view() {
  require_open();
  unsigned char byte;
  if (!peek(byte)) throw Failure(code::input_past_end);
  // The common line lies whole in the buffer with no NUL or LF in it, and
  // ends at a CR whose next byte is in the buffer too, or at a 1Ah.
  const unsigned char* const begin = buffer_.get() + position_;
  const unsigned char* const end = buffer_.get() + count_;
  const unsigned char* const stop = end_of_run(begin, end);
  const auto length = static_cast<std::size_t>(stop - begin);
  if (stop != end && length <= max_line_length) {
    const std::string_view text(reinterpret_cast<const char*>(begin), length);
    if (*stop == cr && stop + 1 != end) {
      position_ += length + 1;
      if (buffer_[position_] == lf) ++position_;
      return text;
    }
    if (*stop == end_of_file) {
      // The 1Ah is not taken; nothing after it is ever read.
      position_ += length;
      reach_end(false);
      return text;
    }
  }
  gather_line();
  return line_;
}

void LineFile::gather_line() {
  std::string& text = line_;
  text.clear();
  unsigned char byte;

  // Set while the last byte kept was an LF: a CR then is text, not a line end.
  bool after_lf = false;
  const unsigned char* const buffer = buffer_.get();
  while (peek(byte)) {
    if (byte != nul && byte != lf && byte != cr) {
      const std::size_t end = static_cast<std::size_t>(end_of_run(buffer + position_, buffer + count_) - buffer);
      const std::size_t room = max_line_length - text.size();
      if (end - position_ > room) {
        // The line is too long: what fits is taken, the rest stays unread.
        position_ += room;
        throw Failure(code::illegal_function_call);
      }
      append(text, buffer + position_, end - position_);
      position_ = end;
      after_lf = false;
      continue;
    }
    if (byte == nul) {
      ++position_;
      continue;
    }
    if (byte == lf || after_lf) {
      append(text, &byte, 1);
      ++position_;
      after_lf = byte == lf;
      continue;
    }
    // An ending CR; an LF right after it belongs to the line end, and any
    // other byte starts the next line.
    ++position_;
    if (peek(byte) && byte == lf) ++position_;
    return;
  }
  // The end of the file or a 1Ah ends the last line.
}

}  // namespace console
