// The expansion of parameterized capabilities: every string capability of
// the terminfo entries the program meets, with parameters across the range
// it uses, expands exactly as terminfo's own library expands it; and the
// language's corners, tabled.
#include <gtest/gtest.h>

#include <string>

#include "terminal/parameters.h"

#include <term.h>

namespace {

using terminal::expand_parameters;

TEST(TerminalParameters, CornersOfTheLanguage) {
  const struct {
    const char* capability;
    int first, second;
    const char* expanded;
  } cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", 0, 79, "\x1b[1;80H"},
      {"\x1b[%p1%dm", 7, 0, "\x1b[7m"},
      {"%%", 0, 0, "%"},
      {"%p1%c", 65, 0, "A"},
      {"%p1%c", 0, 0, "\x80"},
      {"%'x'%c", 0, 0, "x"},
      {"%{42}%d", 0, 0, "42"},
      {"%p1%p2%+%d %p1%p2%-%d %p1%p2%*%d %p1%p2%/%d %p1%p2%m%d", 17, 5, "22 12 85 3 2"},
      {"%p1%{0}%/%d", 9, 0, "0"},  // no fault on a division by zero
      {"%p1%{3}%&%d %p1%{3}%|%d %p1%{3}%^%d %p1%~%{255}%&%d", 6, 0, "2 7 5 249"},
      {"%p1%p2%=%d%p1%p2%>%d%p1%p2%<%d%p1%p2%A%d%p1%p2%O%d%p1%!%d", 3, 0, "010010"},
      {"%p1%Pa%ga%ga%+%d", 21, 0, "42"},
      {"%p1%PZ%gZ%d", 5, 0, "5"},
      {"%p1%3d|%p1%03d|%p1%:-3d|%p1%x|%p1%X|%p1%o|%p1%#x", 10, 0, " 10|010|10 |a|A|12|0xa"},
      // Conditions, nested and chained.
      {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", 4, 0, "34"},
      {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", 12, 0, "94"},
      {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", 200, 0, "38;5;200"},
      {"%?%p1%t%?%p2%tboth%eone%;%enone%;", 1, 0, "one"},
      {"%?%p1%t%?%p2%tboth%eone%;%enone%;", 0, 1, "none"},
      {"%?%p1%tyes%;!", 0, 0, "!"},
      {"", 1, 2, ""},
      // The older form, with no %p: the parameters in order.
      {"\x1b[%d;%dH", 3, 9, "\x1b[3;9H"},
      {"%c%c", 65, 66, "AB"},
      // Malformed: nothing rather than something wrong.
      {"%p0%d", 1, 0, ""},
      {"%{12", 1, 0, ""},
      {"%", 1, 0, ""},
      {"%Q", 1, 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expand_parameters(c.capability, c.first, c.second), c.expanded) << c.capability;
}

// Every numeric-parameter string capability of these entries, as libtinfo
// expands it.
TEST(TerminalParameters, SameAsTerminfosOwnExpansion) {
  int compared = 0;
  for (const char* entry : {"xterm", "xterm-256color", "screen", "screen-256color", "tmux-256color", "linux",
                            "vt100", "vt220", "rxvt", "putty", "ansi", "pcansi", "cons25", "st-256color"}) {
    int error = 0;
    if (setupterm(entry, -1, &error) != 0 || error != 1) continue;
    for (int i = 0; strnames[i] != nullptr; ++i) {
      const char* value = tigetstr(strnames[i]);
      if (value == nullptr || value == reinterpret_cast<const char*>(-1)) continue;
      const std::string capability = value;
      // String parameters (%s, %l) and more than two are never passed by
      // the program, nor the older form's %i (only the reply to the cursor
      // query has it).
      if (capability.find("%p") == std::string::npos || capability.find("%s") != std::string::npos ||
          capability.find("%l") != std::string::npos || capability.find_first_of("3456789") != std::string::npos)
        continue;
      for (const auto& [a, b] : {std::pair{0, 0}, {1, 1}, {7, 15}, {23, 79}, {24, 80}, {255, 3}, {9, 100}}) {
        const char* theirs = tiparm(capability.c_str(), a, b);
        if (theirs == nullptr) continue;
        EXPECT_EQ(expand_parameters(capability, a, b), std::string(theirs))
            << entry << " " << strnames[i] << " (" << a << ", " << b << ")";
        ++compared;
      }
    }
    del_curterm(cur_term);
  }
  EXPECT_GT(compared, 500);
}

}  // namespace
