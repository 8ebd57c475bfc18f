#!/usr/bin/env bash
# Installs the Debian packages the build and the tests lack, then builds
# and runs every test: the warnings-as-errors build, then the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# run of each fuzz target (when clang is there).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh build test

cmake --workflow --preset ci

# The install puts the program, its interpreter and the manual page under the prefix.
prefix="$(mktemp -d /tmp/zurora-install.XXXXXX)"
trap 'rm -rf "$prefix"' EXIT
cmake --install build/ci --prefix "$prefix" >/dev/null
for f in bin/zurora bin/zurora-cmd bin/zurora-spool share/man/man1/zurora.1; do
  [ -e "$prefix/$f" ] || { echo "install is missing $f"; exit 1; }
done
echo "install: bin/zurora, bin/zurora-cmd, bin/zurora-spool and share/man/man1/zurora.1 in place"
cmake --workflow --preset sanitize
if command -v clang++ >/dev/null 2>&1; then
  scripts/fuzz.sh 20
fi
