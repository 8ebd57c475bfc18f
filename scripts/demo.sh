#!/usr/bin/env bash
# Installs the Debian packages the build lacks, builds zurora and starts it
# on a fresh copy of the demo board, so that erasing a log in the demo never
# changes the repository. The printer is a pseudo-terminal whose bytes land
# in printer.out in the board directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/packages.sh" build
cmake --preset dev >/dev/null
cmake --build --preset dev --target zurora zurora-cmd >/dev/null
board="$(mktemp -d /tmp/zurora-demo.XXXXXX)"
cp "$root"/demo/* "$board"/
: > "$board/printer.out"
coproc CAPTURE { exec python3 "$root/scripts/capture-printer.py" "$board/printer.out"; }
read -r printer <&"${CAPTURE[0]}"
trap 'kill "$CAPTURE_PID" 2>/dev/null || true; echo "Demo board: $board (printed: $board/printer.out)"' EXIT
cd "$board"
ZURORA_PRINTER="$printer" "$root/build/dev/zurora"
