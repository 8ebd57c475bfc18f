#!/usr/bin/env bash
# The performance report: idle cost and latency at the menu, bytes sent to
# the terminal, viewer throughput beside cat, and peak memory for a small
# and a large log. Usage: bench/run.sh [large log size in MB, default 100]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
large_mb="${1:-100}"
cmake --preset dev >/dev/null
cmake --build --preset dev --target zurora zurora-cmd zurora_probe >/dev/null
cmake --build --preset dev --target zurora_bench >/dev/null 2>&1 || true
bin="$root/build/dev"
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

echo "== paging a log through the viewer, redirected input and output"
cat_rate=""
for mb in 1 "$large_mb"; do
  make_log "$mb" "$work/board/qvpurged.usr"
  make_keys "$work/board/qvpurged.usr" "$work/keys"
  cat "$work/board/qvpurged.usr" > /dev/null  # warm the page cache
  start=$(date +%s.%N)
  cat "$work/board/qvpurged.usr" > /dev/null
  end=$(date +%s.%N)
  read -r seconds peak status < <("$probe" run "$bin/zurora" "$work/board" "$work/keys")
  python3 - "$mb" "$start" "$end" "$seconds" "$peak" "$status" <<'PY'
import sys
mb, start, end, seconds, peak, status = sys.argv[1:]
cat_s = float(end) - float(start)
print(f"{mb} MB log: cat {cat_s:.3f} s ({float(mb) / cat_s:.0f} MB/s); "
      f"zurora {float(seconds):.3f} s ({float(mb) / float(seconds):.0f} MB/s, "
      f"{float(seconds) / cat_s:.0f} times cat's time); peak memory {peak} kB; status {status}")
PY
  cat_rate=$(python3 -c "print(f'{$mb / ($end - $start):.0f}')")
done

if [ -x "$bin/bench/zurora_bench" ]; then
  echo "== read_line throughput and the renderer's page frame (Google Benchmark)"
  ZURORA_BENCH_LOG_MB="$large_mb" "$bin/bench/zurora_bench" 2>/dev/null | grep -v -E '^-|^Run on|^CPU|^Load|L[123]' || true
  echo "(cat of the same $large_mb MB log in this run: $cat_rate MB/s)"
fi
