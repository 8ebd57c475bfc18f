#!/usr/bin/env bash
# Installs the Debian packages the build lacks, builds zurora and starts it
# on a fresh copy of the demo board, so that erasing a log in the demo never
# changes the repository. The printer is a pseudo-terminal whose bytes land
# in printer.out in the board directory.
#
#   scripts/demo.sh            the Linux build
#   scripts/demo.sh windows    the Windows build (the windows preset) under
#                              wine, with wine's cmd.exe as its interpreter
#                              and LPT1 linked to the pseudo-terminal in the
#                              wine prefix while it runs
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
case "${1:-}" in
  "") windows=false ;;
  windows) windows=true ;;
  *) echo "usage: $0 [windows]" >&2; exit 2 ;;
esac
cd "$root"
if $windows; then
  scripts/packages.sh build windows
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target zurora zurora-cmd >/dev/null
else
  scripts/packages.sh build
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target zurora zurora-cmd >/dev/null
fi
board="$(mktemp -d /tmp/zurora-demo.XXXXXX)"
cp "$root"/demo/* "$board"/
: > "$board/printer.out"
cd "$board"

# The printer ignores Ctrl-C: under wine the terminal sends it as SIGINT to
# everything started here, and only the program is to act on it.
coproc CAPTURE { trap '' INT; exec python3 "$root/scripts/capture-printer.py" "$board/printer.out"; }
read -r printer <&"${CAPTURE[0]}"
trap 'kill "${CAPTURE_PID:-}" 2>/dev/null || true; echo "Demo board: $board (printed: $board/printer.out)"' EXIT
if ! $windows; then
  ZURORA_PRINTER="$printer" "$root/build/dev/zurora"
  exit
fi

# The prefix scripts/wine-run.sh runs in, made first if it is not there.
prefix="${ZURORA_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zurora-wine}"
"$root/scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1
# cmd.exe copies a log to PRN, which is LPT1: the prefix's dosdevices/lpt1,
# linked to the printer for the run and put back as it was afterwards.
lpt1="$prefix/dosdevices/lpt1"
saved="$(readlink "$lpt1" || true)"
restore_lpt1() { if [ -n "$saved" ]; then ln -sfn "$saved" "$lpt1"; else rm -f "$lpt1"; fi; }
trap 'restore_lpt1; kill "${CAPTURE_PID:-}" 2>/dev/null || true; echo "Demo board: $board (printed: $board/printer.out)"' EXIT
ln -sfn "$printer" "$lpt1"
env -u ZURORA_PRINTER "$root/scripts/wine-run.sh" "$root/build/windows/zurora.exe"
