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
trap 'rm -rf "$scratch"' EXIT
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

scripts/check-menu.sh "$version" 10 "$scratch/root/usr/bin/zurora" || fail "its /usr/bin/zurora did not show the menu"
echo "package: $deb ($(stat -c %s "$deb") bytes, version $version, depends on $depends);" \
  "its /usr/bin/zurora showed the menu on the demo board and X ended it"
