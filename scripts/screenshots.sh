#!/usr/bin/env bash
# Makes the README's pictures from the real program on a copy of the demo
# board: doc/menu.png, the menu, and doc/log-page.png, the first page of the
# callers log. Each is an 80x25 session in ANSI-BBS mode with CP437 glyphs,
# its last screen drawn by ansilove in the PC's 9x16 font and palette
# (720x400, as VGA text mode shows it). Run it again whenever the screen
# changes; the clock shows the time it ran.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
"$repo/scripts/packages.sh" build screenshots
cmake --preset dev >/dev/null
cmake --build --preset dev --target zurora >/dev/null
work="$(mktemp -d /tmp/zurora-screenshots.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# picture NAME KEYS: the screen after KEYS, as doc/NAME.png.
picture() {
  rm -rf "$work/board" && mkdir "$work/board" && cp "$repo"/demo/* "$work/board/"
  (cd "$work/board" && python3 "$repo/scripts/screenshot.py" "$repo/build/dev/zurora" "$work/$1.bin" "$2")
  ansilove -q -t bin -c 80 -b 9 -o "$repo/doc/$1.png" "$work/$1.bin"
  echo "doc/$1.png"
}
picture menu ""
picture log-page d
