#!/usr/bin/env bash
# Builds the Debian package as the README says, unpacks it into a fresh
# root and starts the unpacked /usr/bin/zurora on a copy of the demo board
# in tmux, until its menu is up; then X must end it with status 0. Also
# checks the files, the declared run-time dependencies and that the menu
# shows the package's version.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target package >/dev/null
deb="$(ls -t build/release/zurora_*.deb | head -n 1)"
scratch="$(mktemp -d /tmp/zurora-package.XXXXXX)"
socket="zurora-package-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT
fail() { echo "package $deb: $*" >&2; exit 1; }

dpkg-deb -x "$deb" "$scratch/root"
for f in usr/bin/zurora usr/bin/zurora-cmd usr/bin/zurora-spool usr/share/man/man1/zurora.1.gz; do
  [ -e "$scratch/root/$f" ] || fail "no /$f"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libtinfo6 libcups2 libstdc++6; do
  [[ ", $depends," =~ ", $library"[\ ,] ]] || fail "Depends lacks $library: $depends"
done
version="$(dpkg-deb -f "$deb" Version)"

mkdir "$scratch/board"
cp demo/* "$scratch/board/"
tmux -L "$socket" -f /dev/null new-session -d -s package -x 80 -y 25 -c "$scratch/board" \
  "'$scratch/root/usr/bin/zurora'; echo \"zurora ended: \$?\"; sleep 60"
# Waits up to ten seconds for the screen to show the text.
wait_for() {
  local i
  for ((i = 0; i < 100; i++)); do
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
echo "package: $deb ($(stat -c %s "$deb") bytes, version $version, depends on $depends);" \
  "its /usr/bin/zurora showed the menu on the demo board and X ended it"
