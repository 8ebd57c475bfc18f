#!/usr/bin/env bash
# Runs a Windows program under wine (Debian's wine64), in a wine prefix of
# its own that is made once: ZURORA_WINEPREFIX, or one in the user's cache.
# ctest and the Windows build's tests run through it.
set -euo pipefail
export WINEPREFIX="${ZURORA_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zurora-wine}"
export WINEDEBUG=-all
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # One making of the prefix at a time, for tests started together.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -e "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot -i >/dev/null 2>&1
    # wineboot returns while the new prefix's services still run (about two
    # seconds here, beside the server's own three of idling). On a fresh
    # machine, where every prefix is new, a program started then once drew
    # nothing for 20 s: the prefix is left to settle, and its server to
    # end, first.
    "$(command -v wineserver || echo /usr/lib/wine/wineserver64)" -w || true
  fi
  exec 9>&-
fi
exec "$wine" "$@"
