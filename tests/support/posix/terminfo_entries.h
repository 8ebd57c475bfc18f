// Terminfo entries made for the tests, compiled with tic into a directory
// that TERMINFO then names: "zurora-nothing" lacks everything (even cursor
// addressing), "zurora-bare" has cursor addressing, the eight colours,
// bold and blink, and nothing else: no erase, no scrolling, no moves.
#pragma once

#include <string>

namespace support {

// Compiles the entries into `directory`; false when tic failed.
bool compile_test_entries(const std::string& directory);

}  // namespace support
