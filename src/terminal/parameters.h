// Terminfo's language of parameterized strings: "%i%p1%d;%p2%dH" and its
// stack machine (pushes, arithmetic, conditions, printf-style output), so
// that a capability is expanded the same way on every platform, with or
// without a terminfo library.
#pragma once

#include <string>
#include <string_view>

namespace terminal {

// The capability with parameters 1 and 2 filled in (the others are 0), as
// terminfo defines the expansion. Empty when the capability is, or when it
// is malformed.
std::string expand_parameters(std::string_view capability, int first, int second = 0);

}  // namespace terminal
