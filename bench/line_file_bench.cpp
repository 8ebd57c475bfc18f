// read_line throughput on a large generated log of realistic caller lines
// with CR LF line ends, read as the viewer reads it: at_end before each
// read_line. The log's size in MB is ZURORA_BENCH_LOG_MB (default 100); it is
// written once into a scratch directory under /tmp, which is the working
// directory only while the benchmark reads, and removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/line_file.h"

namespace {

std::size_t log_megabytes() {
  const char* text = std::getenv("ZURORA_BENCH_LOG_MB");
  const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 ? static_cast<std::size_t>(value) : 100;
}

// One caller-log line: date, time, name, city, speed, minutes online.
std::string log_line(std::uint32_t& seed) {
  static const char* const names[] = {"Rick Jones", "Mary Ellen Carter", "SysOp", "Bob Smith",
                                      "The Dark Avenger", "Anne-Marie O'Neill", "Jim", "Zed Zebulon"};
  static const char* const cities[] = {"Tulsa, OK", "Springfield, IL", "Portland, OR", "Austin, TX",
                                       "Boise, ID", "Bangor, ME"};
  static const char* const speeds[] = {"300", "1200", "2400", "9600", "14400", "28800"};
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  char line[128];
  const int length = std::snprintf(line, sizeof line, "%02u-%02u-1996 %02u:%02u  %-20s %-18s %5s bps  %3u min\r\n",
                                   next() % 12 + 1, next() % 28 + 1, next() % 24, next() % 60, names[next() % 8],
                                   cities[next() % 6], speeds[next() % 6], next() % 120 + 1);
  return std::string(line, static_cast<std::size_t>(length));
}

// The scratch directory and its log, made on first use.
struct BenchLog {
  BenchLog() {
    char pattern[] = "/tmp/zurora-bench-linefile-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    directory = pattern;
    const std::string path = directory + "/BENCH.LOG";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) std::abort();
    const std::size_t want = log_megabytes() * 1000 * 1000;
    std::uint32_t seed = 1996;
    std::string block;
    while (size < want) {
      block.clear();
      while (block.size() < 64 * 1024) block += log_line(seed);
      if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) std::abort();
      size += block.size();
    }
    if (std::fclose(out) != 0) std::abort();
  }
  ~BenchLog() {
    std::remove((directory + "/BENCH.LOG").c_str());
    ::rmdir(directory.c_str());
  }
  std::string directory;
  std::size_t size = 0;
};

const BenchLog& bench_log() {
  static const BenchLog log;
  return log;
}

void BM_LineFileReadLine(benchmark::State& state) {
  const BenchLog& log = bench_log();
  const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0 || ::chdir(log.directory.c_str()) != 0) {
    state.SkipWithError("cannot enter the scratch directory");
    return;
  }
  std::size_t lines = 0;
  for (auto _ : state) {
    console::LineFile file;
    file.open_line_file("bench.log");
    while (!file.at_end()) {
      std::string line = file.read_line();
      benchmark::DoNotOptimize(line.data());
      ++lines;
    }
    file.close_line_file();
  }
  if (::fchdir(home) != 0) std::abort();
  ::close(home);

  const auto iterations = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(log.size));
  state.counters["MB/s"] = benchmark::Counter(iterations * static_cast<double>(log.size) / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["lines"] = static_cast<double>(lines) / iterations;
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["max_rss_kB"] = static_cast<double>(usage.ru_maxrss);
  state.SetLabel(std::to_string(log_megabytes()) + " MB log");
}
BENCHMARK(BM_LineFileReadLine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
