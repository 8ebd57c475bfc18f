#!/usr/bin/env bash
# The Debian packages each step needs, one a line, and the install of those
# that are missing:
#
#   scripts/packages.sh LIST...   LIST is build, package, test, windows,
#                                 screenshots or fresh
#
# Nothing that is installed is installed again. When something is missing,
# apt-get update runs once and apt-get install adds it without questions,
# as root or through sudo where it asks no password; otherwise the script
# stops with one line naming the command to run. scripts/demo.sh,
# scripts/test.sh (and so .ci/run) and the other scripts call it, so every
# step checks the same lists.
set -euo pipefail

# Building and running the program and the demo (scripts/demo.sh).
build=(
  cmake
  make
  g++
  pkg-config
  libncurses-dev
  libcups2-dev
  python3
)

# The Debian package (cmake --build --preset release --target package),
# besides build: its run-time dependencies are read from the programs.
package=(
  dpkg-dev
  file
)

# The tests (scripts/test.sh), besides build and package; lintian checks
# the package as Debian checks its own.
test=(
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libvterm-dev
  tmux
  screen
  ansilove
  cups-daemon
  cups-client
  clang
  libclang-rt-14-dev
  lintian
)

# The Windows build and its tests under wine (cmake --workflow --preset
# windows), its zip, and the end-to-end run of it in tmux, besides build
# and test: the cross compiler, wine, and GoogleTest's sources to build it
# with the cross compiler.
windows=(
  g++-mingw-w64-x86-64
  wine64
  googletest
)

# The README's pictures (scripts/screenshots.sh), besides build.
screenshots=(
  ansilove
)

# A fresh Debian root to try the two commands in (scripts/fresh-machine.sh).
fresh=(
  mmdebstrap
  git
  tmux
)

if [ $# -eq 0 ]; then
  echo "usage: $0 build|package|test|windows|screenshots|fresh..." >&2
  exit 2
fi
wanted=()
for list in "$@"; do
  case "$list" in
    build | package | test | windows | screenshots | fresh) ;;
    *) echo "$0: no package list named '$list' (build, package, test, windows, screenshots, fresh)" >&2; exit 2 ;;
  esac
  declare -n names="$list"
  wanted+=("${names[@]}")
  unset -n names
done

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "$0: not a Debian system; the Debian packages wanted here are: ${wanted[*]}" >&2
  exit 0
fi
missing=()
for package in "${wanted[@]}"; do
  case "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" in
    ii*) ;;
    *) [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package") ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

install=(apt-get install -y -q --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "Missing Debian packages; install them as root with: apt-get update && ${install[*]}" >&2
  exit 1
fi
echo "Installing the Debian packages that are missing: ${missing[*]}" >&2
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${install[@]}"
