#!/usr/bin/env bash
# Every folder of src/ includes only itself and the folders below it, so
# the includes draw no arrow back up and no circle. Lowest first:
set -euo pipefail
cd "$(dirname "$0")/../src"
layers=(console terminal program notices logs print menu posix windows cmd spool)

bad=0
for ((i = 0; i < ${#layers[@]}; i++)); do
  folder=${layers[i]}
  allowed=" ${layers[*]:0:i+1} "
  while IFS=: read -r file _ include; do
    target=${include#*\"}
    target=${target%%/*}
    if [[ "$allowed" != *" $target "* ]]; then
      echo "check-layers: $file includes $target/, which is not below $folder/" >&2
      bad=1
    fi
  done < <(grep -rnE '^#include "[a-z_]+/' "$folder" || true)
done
# A folder nobody placed in the list is a room without a floor.
for folder in */; do
  folder=${folder%/}
  [[ " ${layers[*]} " == *" $folder "* ]] || { echo "check-layers: src/$folder/ has no place in the layers" >&2; bad=1; }
done
exit $bad
