#!/usr/bin/env bash
# Builds zurora and starts it on a fresh copy of the demo board, so that
# erasing a log in the demo never changes the repository.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake --preset dev >/dev/null
cmake --build --preset dev --target zurora zurora-cmd >/dev/null
board="$(mktemp -d /tmp/zurora-demo.XXXXXX)"
cp "$root"/demo/* "$board"/
echo "Demo board: $board"
cd "$board"
exec "$root/build/dev/zurora"
