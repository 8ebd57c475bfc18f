#!/usr/bin/env bash
# Builds the Windows zip as the README says (cmake --build --preset windows
# --target package, after the windows preset's configure), checks that it
# holds the two programs, stripped, with address space randomisation and
# non-executable data, and each with its manifest and version (zurora.exe
# with its icon), and the short README and the licence with CR LF line
# ends, then unzips it and starts the unzipped zurora.exe under wine on a
# copy of the demo board in tmux, until its menu is up with the zip's
# version.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows >/dev/null
cmake --build --preset windows --target package >/dev/null
version="$(sed -n 's/^project(zurora VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)"
zip="build/windows/zurora-$version-windows.zip"
scratch="$(mktemp -d /tmp/zurora-windows-package.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "windows package $zip: $*" >&2; exit 1; }
[ -f "$zip" ] || fail "not made"

top="zurora-$version-windows"
listed="$(cd "$scratch" && cmake -E tar tf "$OLDPWD/$zip" | sort | tr '\n' ' ')"
want="$top/LICENSE.txt $top/README-windows.txt $top/zurora-cmd.exe $top/zurora.exe "
[ "$listed" = "$want" ] || fail "holds '$listed', not '$want'"
(cd "$scratch" && cmake -E tar xf "$OLDPWD/$zip")
cmp -s "$scratch/$top/LICENSE.txt" <(sed 's/$/\r/' LICENSE) || fail "its LICENSE.txt is not LICENSE with CR LF line ends"
for program in zurora.exe zurora-cmd.exe; do
  symbols="$(x86_64-w64-mingw32-nm "$scratch/$top/$program" 2>&1 || true)"
  [[ "$symbols" == *"no symbols"* ]] || fail "$program is not stripped"
  characteristics="$(x86_64-w64-mingw32-objdump -p "$scratch/$top/$program" | sed -n '/^DllCharacteristics/,/^[A-Z]/p')"
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    [[ "$characteristics" == *"$flag"* ]] || fail "$program is not marked $flag"
  done
done
# Stripped, each still declares itself: manifest, version, zurora.exe's icon.
python3 scripts/check-windows-resources.py "$version" "$scratch/$top/zurora.exe" --icon >/dev/null ||
  fail "its zurora.exe does not declare itself"
python3 scripts/check-windows-resources.py "$version" "$scratch/$top/zurora-cmd.exe" >/dev/null ||
  fail "its zurora-cmd.exe does not declare itself"
# The README is read on Windows: every line ends in CR LF.
if grep -q $'[^\r]$' "$scratch/$top/README-windows.txt" || grep -q '^$' "$scratch/$top/README-windows.txt"; then
  fail "its README-windows.txt has lines without CR LF"
fi

scripts/check-menu.sh "$version" 20 "$PWD/scripts/wine-run.sh" "$scratch/$top/zurora.exe" ||
  fail "its zurora.exe did not show the menu under wine"
echo "windows package: $zip ($(stat -c %s "$zip") bytes: $listed);" \
  "its zurora.exe showed the menu on the demo board under wine and X ended it"
