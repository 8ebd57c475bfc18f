#!/usr/bin/env bash
# Builds the Windows zip as the README says (cmake --build --preset windows
# --target package, after the windows preset's configure), checks that it
# holds the two programs, stripped, and the short README, then unzips it
# and starts the unzipped zurora.exe under wine on a copy of the demo
# board in tmux, until its menu is up with the zip's version.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows >/dev/null
cmake --build --preset windows --target package >/dev/null
version="$(sed -n 's/^project(zurora VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)"
zip="build/windows/zurora-$version-windows.zip"
scratch="$(mktemp -d /tmp/zurora-windows-package.XXXXXX)"
socket="zurora-windows-package-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT
fail() { echo "windows package $zip: $*" >&2; exit 1; }
[ -f "$zip" ] || fail "not made"

top="zurora-$version-windows"
listed="$(cd "$scratch" && cmake -E tar tf "$OLDPWD/$zip" | sort | tr '\n' ' ')"
want="$top/README-windows.txt $top/zurora-cmd.exe $top/zurora.exe "
[ "$listed" = "$want" ] || fail "holds '$listed', not '$want'"
(cd "$scratch" && cmake -E tar xf "$OLDPWD/$zip")
for program in zurora.exe zurora-cmd.exe; do
  symbols="$(x86_64-w64-mingw32-nm "$scratch/$top/$program" 2>&1 || true)"
  [[ "$symbols" == *"no symbols"* ]] || fail "$program is not stripped"
done

mkdir "$scratch/board"
cp demo/* "$scratch/board/"
tmux -L "$socket" -f /dev/null new-session -d -s package -x 80 -y 25 -c "$scratch/board" \
  "'$PWD/scripts/wine-run.sh' '$scratch/$top/zurora.exe'; echo \"zurora ended: \$?\"; sleep 60"
# Waits up to twenty seconds (a first start makes the wine prefix) for the
# screen to show the text.
wait_for() {
  local i
  for ((i = 0; i < 200; i++)); do
    screen="$(tmux -L "$socket" capture-pane -p -t package)"
    [[ "$screen" == *"$1"* ]] && return 0
    sleep 0.1
  done
  fail "the screen never showed \"$1\":"$'\n'"$screen"
}
wait_for "R U R A Z A D I  L O G S  M E N U"
wait_for "Version $version "
tmux -L "$socket" send-keys -t package x
wait_for "zurora ended: 0"
echo "windows package: $zip ($(stat -c %s "$zip") bytes: $listed);" \
  "its zurora.exe showed the menu on the demo board under wine and X ended it"
