#!/usr/bin/env bash
# Builds and runs every test: the warnings-as-errors build, then the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# run of each fuzz target (when clang is there).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset ci
cmake --workflow --preset sanitize
if command -v clang++ >/dev/null 2>&1; then
  scripts/fuzz.sh 20
fi
