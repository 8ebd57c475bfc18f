// A thousand commands in a row leave the program as after the first: the
// same memory in use, the same open descriptors and the same screen.
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

#include "support/board.h"

namespace {

int open_descriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (readdir(dir)) ++count;
  closedir(dir);
  return count;
}

// One round: a view declined, a notice for a missing log, a print job and
// a mailer view declined.
constexpr const char* round_keys = "c\r" "b" "e" "i\r";

TEST(LongRun, AThousandCommandsGrowNothing) {
  support::Scenario s;
  s.dir.write("heysysop.log", "one line\r\ntwo lines\r\n");
  s.dir.write("qvpurged.usr", "purged\r\n");
  s.dir.write("mailer.log", "mail\r\n");
  s.dir.write("zurora.cfg", "mailer.log\r\n");
  s.program();

  // The first round, then measure; the clock's text changes meanwhile.
  s.keyboard.type(round_keys);
  s.run();
  auto screen_without_clock = [&s] {
    std::string rows = s.console.screen().dump().substr(12 * 3);
    for (int r = 2; r <= 25; ++r) rows += s.colors(r);
    return rows;
  };
  const std::string after_first = screen_without_clock();
  const int descriptors = open_descriptors();
  // Memory settles once the buffers have met their largest lines.
  for (int i = 0; i < 9; ++i) {
    s.keyboard.type(round_keys);
    s.run();
  }
  const std::size_t heap = mallinfo2().uordblks;

  // Each round's keys are scripted just before it, so that the script
  // itself does not hold memory while it is measured; the program's values
  // carry over from round to round as in one run.
  for (int i = 0; i < 240; ++i) {
    s.keyboard.type(round_keys);
    s.run();
  }

  EXPECT_EQ(screen_without_clock(), after_first);
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_LE(mallinfo2().uordblks, heap + 1024);
  EXPECT_EQ(s.dir.listing(), "heysysop.log\nmailer.log\nqvpurged.usr\nzurora.cfg\n");
}

}  // namespace
