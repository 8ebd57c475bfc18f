// How glyphs travel between the terminal and the screen model.
#pragma once

namespace terminal {

// utf8: glyphs as UTF-8 (the default); cp437: raw CP437 bytes, for CP437
// terminals (ZURORA_CHARSET=cp437).
enum class Charset { utf8, cp437 };

}  // namespace terminal
