#!/usr/bin/env bash
# Tries the README's two commands as a new user would, on a fresh machine:
# a minimal Debian 12 root (mmdebstrap --variant=minbase, git added) from
# this machine's package sources, a clone of this repository's HEAD in it,
# then, as root in the chroot, scripts/demo.sh until the menu is up and
# scripts/test.sh to its end. Before that, a user who is not root must get
# one line naming the install command; after it, the lists must find
# nothing left to install. Needs root; about five minutes where the package
# mirror is near.
# Logs and the demo's screen go to build/fresh-machine/; the root and its
# mounts are removed on every way out.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (mmdebstrap, mounts and chroot)" >&2; exit 1; }
"$repo/scripts/packages.sh" fresh

logs="$repo/build/fresh-machine"
rm -rf "$logs" && mkdir -p "$logs"
work="$(mktemp -d /tmp/zurora-fresh.XXXXXX)"
root="$work/root"
socket="zurora-fresh-$$"
mounts=(proc dev dev/pts)

cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  # Whatever still runs inside the root (a server a test left behind) goes.
  local proc
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -KILL "${proc#/proc/}" 2>/dev/null || true
  done
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    if mountpoint -q "$root/${mounts[i]}"; then
      umount "$root/${mounts[i]}" || umount --lazy "$root/${mounts[i]}" || true
    fi
  done
  for i in "${mounts[@]}"; do
    if mountpoint -q "$root/$i"; then
      echo "$root/$i is still mounted; $work is left in place" >&2
      return
    fi
  done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# In the chroot: a clean environment, as a login on the new machine has.
clean_env=(env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8)
installed() { chroot "$root" dpkg-query -W -f='${Package}\n' | sort; }
step() { printf '%s [%4ds] %s\n' "$(date +%T)" "$SECONDS" "$*"; }

git -C "$repo" diff --quiet HEAD || echo "note: uncommitted changes are not tried, only HEAD" >&2
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$file" ] && sources+=("$file")
done

SECONDS=0
step "making a minimal Debian 12 root in $root"
mmdebstrap --quiet --variant=minbase --include=git bookworm "$root" "${sources[@]}"
# Services that packages start (cups-daemon's) stay down: a chroot has no
# init to stop them, and the tests start the daemons they need themselves.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
git -C "$repo" bundle create --quiet "$root/srv/zurora.bundle" HEAD
chroot "$root" git -c advice.detachedHead=false clone --quiet /srv/zurora.bundle /srv/zurora
installed >"$logs/packages-0-minbase.txt"
step "root ready: $(wc -l <"$logs/packages-0-minbase.txt") packages"

step "a user who is not root: scripts/demo.sh must stop with the install command"
status=0
chroot --userspec=65534:65534 "$root" "${clean_env[@]}" HOME=/ /srv/zurora/scripts/demo.sh \
  >"$logs/not-root.log" 2>&1 </dev/null || status=$?
cat "$logs/not-root.log"
if [ "$status" -eq 0 ] || [ "$(wc -l <"$logs/not-root.log")" -ne 1 ] ||
   ! grep -q 'apt-get install .*cmake' "$logs/not-root.log"; then
  echo "FAIL: expected one line naming apt-get install and a failure status (got $status)"
  exit 1
fi

step "scripts/demo.sh as root, until the menu is up"
tmux -L "$socket" -f /dev/null new-session -d -s demo -x 80 -y 25 \
  "chroot '$root' ${clean_env[*]} TERM=\"\$TERM\" /bin/bash -c 'cd /srv/zurora && scripts/demo.sh'; echo \"demo.sh ended: \$?\"; sleep 3600"
tmux -L "$socket" set-option -t demo history-limit 100000 >/dev/null
menu_up=0
for ((i = 0; i < 1200; i++)); do
  screen="$(tmux -L "$socket" capture-pane -p -t demo)"
  if grep -q 'L O G S  M E N U' <<<"$screen"; then menu_up=1; break; fi
  grep -q 'demo.sh ended' <<<"$screen" && break
  sleep 2
done
tmux -L "$socket" capture-pane -p -J -S - -t demo >"$logs/demo.log"
printf '%s\n' "$screen" >"$logs/demo-screen.txt"
cat "$logs/demo-screen.txt"
if [ "$menu_up" -ne 1 ]; then
  echo "FAIL: the menu did not come up (see $logs/demo.log)"
  exit 1
fi
tmux -L "$socket" send-keys -t demo x
for ((i = 0; i < 30; i++)); do
  tmux -L "$socket" capture-pane -p -t demo | grep -q 'demo.sh ended: 0' && break
  sleep 1
done
tmux -L "$socket" capture-pane -p -J -S - -t demo >"$logs/demo.log"
grep -q 'demo.sh ended: 0' "$logs/demo.log" || { echo "FAIL: X did not end the demo"; exit 1; }
tmux -L "$socket" kill-server
installed >"$logs/packages-1-demo.txt"
step "menu seen, X ended it; demo.sh installed $(comm -13 "$logs/packages-0-minbase.txt" "$logs/packages-1-demo.txt" | wc -l) packages:"
grep -h '^Installing the Debian packages' "$logs/demo.log" || true

step "scripts/test.sh as root, no standard input"
status=0
chroot "$root" "${clean_env[@]}" /bin/bash -c 'cd /srv/zurora && scripts/test.sh' \
  >"$logs/test.log" 2>&1 </dev/null || status=$?
installed >"$logs/packages-2-test.txt"
grep -h '^Installing the Debian packages' "$logs/test.log" || true
step "test.sh installed $(comm -13 "$logs/packages-1-demo.txt" "$logs/packages-2-test.txt" | wc -l) more packages, ended with status $status"
grep -E '^(100% tests passed|[0-9]+% tests passed|install:|package:|fuzzing)' "$logs/test.log" || true
[ "$status" -eq 0 ] || { tail -n 40 "$logs/test.log"; echo "FAIL: scripts/test.sh (see $logs/test.log)"; exit 1; }

step "a second run of the lists installs nothing"
again="$(chroot "$root" "${clean_env[@]}" /srv/zurora/scripts/packages.sh build package test windows 2>&1 </dev/null)"
[ -z "$again" ] || { echo "FAIL: the second run said: $again"; exit 1; }

step "PASS: from a fresh Debian 12 root, demo.sh reached the menu and test.sh passed"
