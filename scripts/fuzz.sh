#!/usr/bin/env bash
# Runs each fuzz target for a short fixed time (seconds, default 20) from
# its seed corpus. New inputs go to a scratch copy, never into the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work="$(mktemp -d /tmp/zurora-fuzz.XXXXXX)"
trap 'rm -rf "$work"' EXIT
status=0
for target in build/fuzz/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name="$(basename "$target" _fuzz)"
  mkdir -p "$work/$name"
  [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$work/$name/"
  echo "fuzzing $name for ${seconds}s"
  if ! (cd "$work" && "$OLDPWD/$target" -max_total_time="$seconds" -print_final_stats=0 \
        -artifact_prefix="$work/$name-" "$work/$name" >"$work/$name.log" 2>&1); then
    echo "fuzz target $name failed:"; tail -n 40 "$work/$name.log"
    mkdir -p build/fuzz-artifacts && cp "$work/$name"-* build/fuzz-artifacts/ 2>/dev/null || true
    status=1
  fi
done
exit $status
