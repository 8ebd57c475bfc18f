#!/usr/bin/env bash
# The performance report, on a Release build: idle cost and latency at the
# menu, bytes sent to the terminal, paging a large log on a pseudo-terminal
# and into a pipe beside cat and less in paired rounds, and peak memory for
# a small and a large log.
# Usage: bench/run.sh [large log size in MB, default 100] [rounds, default 5]
#
# The slow-link mode: this build beside an older one (by default where the
# branch left main) behind a relay that reads the pseudo-terminal at 2,400
# and 9,600 bit/s: pages typed past, the first page of a view on xterm and
# on GNU screen, ticks and X during the menu's draw, and what the kernel
# buffered, with the line's speed told and not told, and a client that
# answers nothing. About twenty minutes a round.
# Usage: bench/run.sh slow-link [base commit, default the merge base with main] [rounds, default 3]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" = slow-link ]; then
  base_ref="${2:-$(git -C "$root" merge-base HEAD main)}"
  rounds="${3:-3}"
  cmake --preset release >/dev/null
  cmake --build --preset release --target zurora zurora-cmd zurora_slow_link >/dev/null
  work="$(mktemp -d /tmp/zurora-bench.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/base" "$work/board"
  git -C "$root" archive "$base_ref" | tar -x -C "$work/base"
  cmake -S "$work/base" -B "$work/base/build" -DCMAKE_BUILD_TYPE=Release -DZURORA_TESTS=OFF -DZURORA_BENCH=OFF >/dev/null
  cmake --build "$work/base/build" --target zurora zurora-cmd -j4 >/dev/null
  cp "$root"/demo/* "$work/board/"
  echo "== slow link: base $(git -C "$root" rev-parse --short "$base_ref") beside this build $(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- src || echo ' (with changes not committed)')"
  "$root/build/release/bench/zurora_slow_link" "$work/base/build" "$root/build/release" "$work/board" "$rounds"
  exit 0
fi

large_mb="${1:-100}"
rounds="${2:-5}"
cmake --preset release >/dev/null
cmake --build --preset release --target zurora zurora-cmd zurora_probe zurora_paging >/dev/null
cmake --build --preset release --target zurora_bench >/dev/null 2>&1 || true
bin="$root/build/release"
probe="$bin/bench/zurora_probe"
work="$(mktemp -d /tmp/zurora-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/board"
cp "$root"/demo/* "$work/board/"

echo "== at the menu (pseudo-terminal, 80x25)"
"$probe" idle "$bin/zurora" "$work/board" 10
"$probe" latency "$bin/zurora" "$work/board" 50

echo "== bytes sent to the terminal"
"$probe" bytes

# A log of realistic caller lines with DOS line ends, and the keys that page
# through all of it in redirected mode: A, Enter for every page, Enter to
# decline the erase, X.
make_log() {  # size in MB, file
  python3 - "$1" "$2" <<'PY'
import sys
size, path = int(sys.argv[1]) * 1024 * 1024, sys.argv[2]
line = b"07-01-1996 10:09  Rick Jones       Tulsa, OK     2400 bps  26 min\r\n"
with open(path, "wb") as f:
    block = line * 16384
    written = 0
    while written + len(block) <= size:
        f.write(block); written += len(block)
    f.write(line * ((size - written) // len(line)))
PY
}
make_keys() {  # log file, keys file
  python3 - "$1" "$2" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().count(b"\r\n")
open(sys.argv[2], "wb").write(b"a" + b"\r" * (lines // 22) + b"\r" + b"x")
PY
}

echo "== paging a ${large_mb} MB log through the viewer ($rounds paired rounds)"
make_log "$large_mb" "$work/board/qvpurged.usr"
cat "$work/board/qvpurged.usr" > /dev/null  # warm the page cache
"$bin/bench/zurora_paging" "$bin/zurora" "$work/board" "$rounds"

echo "== peak memory, redirected input and output, a 1 MB and a ${large_mb} MB log"
for mb in 1 "$large_mb"; do
  make_log "$mb" "$work/board/qvpurged.usr"
  make_keys "$work/board/qvpurged.usr" "$work/keys"
  read -r seconds peak status < <("$probe" run "$bin/zurora" "$work/board" "$work/keys")
  echo "$mb MB log: $seconds s, peak memory $peak kB, exit status $status"
done
cat_rate=$(python3 - "$work/board/qvpurged.usr" "$large_mb" <<'PY'
import sys, time
start = time.perf_counter()
with open(sys.argv[1], "rb") as f:
    while f.read(1 << 17):
        pass
print(f"{float(sys.argv[2]) / (time.perf_counter() - start):.0f}")
PY
)

if [ -x "$bin/bench/zurora_bench" ]; then
  echo "== read_line throughput and the renderer's page frame (Google Benchmark)"
  ZURORA_BENCH_LOG_MB="$large_mb" "$bin/bench/zurora_bench" 2>/dev/null | grep -v -E '^-|^Run on|^CPU|^Load|L[123]' || true
  echo "(reading the same $large_mb MB log in this run: $cat_rate MB/s)"
fi
