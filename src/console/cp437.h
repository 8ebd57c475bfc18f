// Code page 437: the character set of the screen model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace console::cp437 {

// The Unicode code point of a byte's glyph, with the graphic forms of 1-31
// and 127; 0 and 255 show blank.
char32_t to_unicode(std::uint8_t byte);
// The byte whose glyph is `code_point`; nullopt when CP437 has none. ASCII
// 32-126 maps to itself.
std::optional<std::uint8_t> from_unicode(char32_t code_point);
// The glyph of a byte as UTF-8.
std::string utf8(std::uint8_t byte);
void append_utf8(std::string& out, char32_t code_point);

}  // namespace console::cp437
