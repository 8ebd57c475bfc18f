// The renderer on the path a log being paged takes: per frame 22 new lines
// scroll in under the pause prompt, in the profiles of the common terminals.
// The time is per page frame, the bytes per page are a counter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "console/screen.h"
#include "terminal/renderer.h"
#include "posix/terminfo_profile.h"
#include "terminal/terminal_profile.h"

namespace {

void page_frames(benchmark::State& state, const terminal::TerminalProfile& profile) {
  terminal::Renderer renderer(profile);
  renderer.start();
  console::Screen screen;
  console::Damage damage;
  console::Cell text;
  text.fg = 3;
  console::Cell prompt;
  prompt.fg = 14;
  screen.clear(text, damage);
  renderer.render(screen, damage);
  std::size_t bytes = 0;
  int page = 0;
  for (auto _ : state) {
    screen.move_to(console::text_rows, 1);
    for (int line = 0; line < 22; ++line) {
      char buffer[96];
      const int n = std::snprintf(buffer, sizeof buffer,
                                  "07-01-1996 10:%02d  Rick Jones %6d Tulsa, OK     2400 bps  26 min", line, page);
      screen.glyphs(std::string_view(buffer, static_cast<std::size_t>(n)), text, damage);
      screen.line_end(text, damage);
    }
    screen.glyphs("<ENTER> ", prompt, damage);
    bytes += renderer.render(screen, damage).size();
    ++page;
  }
  state.counters["bytes_per_page"] = static_cast<double>(bytes) / static_cast<double>(page);
}

void BM_PageFrameXterm256(benchmark::State& state) {
  page_frames(state, *platform::terminfo_profile("xterm-256color", terminal::Charset::utf8));
}
void BM_PageFrameScreen(benchmark::State& state) {
  page_frames(state, *platform::terminfo_profile("screen", terminal::Charset::utf8));
}
void BM_PageFrameAnsiBbs(benchmark::State& state) {
  page_frames(state, terminal::ansi_bbs_profile(terminal::Charset::cp437));
}
BENCHMARK(BM_PageFrameXterm256);
BENCHMARK(BM_PageFrameScreen);
BENCHMARK(BM_PageFrameAnsiBbs);

}  // namespace
