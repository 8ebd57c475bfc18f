#!/usr/bin/env bash
# Installs the Debian packages the build and the tests lack, then builds
# and runs every test: the warnings-as-errors build, the Debian package
# unpacked and started, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short run of each fuzz target (when
# clang is there).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh build package test

cmake --workflow --preset ci

scripts/check-package.sh
cmake --workflow --preset sanitize
if command -v clang++ >/dev/null 2>&1; then
  scripts/fuzz.sh 20
fi
