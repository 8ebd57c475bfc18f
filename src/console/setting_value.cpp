#include "console/setting_value.h"

#include <cstddef>

namespace console {
namespace {

// The length of the UTF-8 character at the start of `text` that is no
// control, 0 when there is none there.
std::size_t printable_utf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead >= 0x20 && lead < 0x7f) return 1;
  std::size_t size = lead >= 0xc2 && lead <= 0xdf   ? 2
                     : lead >= 0xe0 && lead <= 0xef ? 3
                     : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                    : 0;
  if (size == 0 || text.size() < size) return 0;
  for (std::size_t i = 1; i < size; ++i)
    if ((byte(i) & 0xc0) != 0x80) return 0;
  if (lead == 0xc2 && byte(1) < 0xa0) return 0;  // U+0080 to U+009F, the C1 controls
  if ((lead == 0xe0 && byte(1) < 0xa0) || (lead == 0xf0 && byte(1) < 0x90) ||
      (lead == 0xf4 && byte(1) > 0x8f))
    return 0;  // overlong or beyond U+10FFFF
  return size;
}

}  // namespace

std::string quoted_value(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  while (!text.empty()) {
    if (const std::size_t size = printable_utf8(text); size > 0 && text[0] != '\\') {
      out.append(text.substr(0, size));
      text.remove_prefix(size);
      continue;
    }
    const auto b = static_cast<unsigned char>(text[0]);
    if (b == '\\') {
      out += "\\\\";
    } else {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    }
    text.remove_prefix(1);
  }
  return out + "\"";
}

}  // namespace console
