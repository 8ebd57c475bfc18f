#!/usr/bin/env bash
# Installs the Debian packages the build and the tests lack, then builds
# and runs every test: the Windows build's tests under wine, its zip and
# the README's command for it (when the cross compiler and wine are
# there), the warnings-as-errors build, whose end-to-end tests drive the
# Windows build in tmux too, the Debian package unpacked and started, the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer, then a
# short run of each fuzz target (when clang is there).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh build package test windows
scripts/check-layers.sh

# First, so that the Linux build's end-to-end tests find the Windows one.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 &&
   { command -v wine64 >/dev/null 2>&1 || [ -x /usr/lib/wine/wine64 ]; }; then
  cmake --workflow --preset windows
  scripts/check-windows-package.sh
  scripts/check-windows-demo.sh
else
  echo "test: no mingw-w64 cross compiler or wine: the Windows build and its tests are left out" >&2
fi

cmake --workflow --preset ci

scripts/check-package.sh
cmake --workflow --preset sanitize
if command -v clang++ >/dev/null 2>&1; then
  scripts/fuzz.sh 20
fi
