#!/usr/bin/env bash
# Builds the Debian package as the README says, runs Debian's checker on it
# (lintian, pedantic, which must say nothing: what it would say and is
# accepted is in the package's own overrides, each with its reason), builds
# it again in another directory and wants the same bytes, unpacks it into a
# fresh root and starts the unpacked /usr/bin/zurora on a copy of the demo
# board in tmux, until its menu is up; then X must end it with status 0.
# Also checks the files, the declared run-time dependencies and that the
# menu shows the package's version.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target package >/dev/null
deb="$(ls -t build/release/zurora_*.deb | head -n 1)"
scratch="$(mktemp -d /tmp/zurora-package.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package $deb: $*" >&2; exit 1; }

# lintian warns of its own run as root, which says nothing of the package.
said="$(lintian -I --pedantic "$deb" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true)"
[ -z "$said" ] || fail "lintian -I --pedantic says:"$'\n'"$said"

# Built again from scratch in another directory, it is the same to the
# byte: every file carries the changelog's time, and nothing of the build
# tree or the build's time gets into it.
cmake --preset release -B "$scratch/build" >/dev/null
cmake --build "$scratch/build" --target package -j 8 >"$scratch/build.log" 2>&1 ||
  fail "could not be built again: $(tail -n 20 "$scratch/build.log")"
cmp -s "$deb" "$scratch/build/$(basename "$deb")" || fail "built again in $scratch/build, it differs"

dpkg-deb -x "$deb" "$scratch/root"
for f in usr/bin/zurora usr/bin/zurora-cmd usr/libexec/zurora/zurora-spool \
  usr/share/man/man1/zurora.1.gz usr/share/man/man1/zurora-cmd.1.gz \
  usr/share/doc/zurora/copyright usr/share/doc/zurora/changelog.gz; do
  [ -e "$scratch/root/$f" ] || fail "no /$f"
done
[ ! -e "$scratch/root/usr/bin/zurora-spool" ] || fail "zurora-spool is in /usr/bin, not out of PATH"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libtinfo6 libcups2 libstdc++6; do
  [[ ", $depends," =~ ", $library"[\ ,] ]] || fail "Depends lacks $library: $depends"
done
version="$(dpkg-deb -f "$deb" Version)"

scripts/check-menu.sh "$version" 10 "$scratch/root/usr/bin/zurora" || fail "its /usr/bin/zurora did not show the menu"
echo "package: $deb ($(stat -c %s "$deb") bytes, version $version, depends on $depends);" \
  "lintian -I --pedantic said nothing; built again elsewhere, the same bytes;" \
  "its /usr/bin/zurora showed the menu on the demo board and X ended it"
