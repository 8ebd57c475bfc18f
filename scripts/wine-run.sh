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
  [ -e "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1
  exec 9>&-
fi
exec "$wine" "$@"
