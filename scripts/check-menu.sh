#!/usr/bin/env bash
# Starts a built zurora on a copy of the demo board in tmux at 80x25 and
# checks that its menu comes up with the version given, and that X then
# ends it with status 0. For the package checks.
#
#   scripts/check-menu.sh VERSION SECONDS PROGRAM [ARGUMENT...]
#
# SECONDS: how long the menu may take to show (a first start under wine
# makes the wine prefix).
set -euo pipefail
cd "$(dirname "$0")/.."
version="$1"
tenths=$(("$2" * 10))
shift 2
program="$*"
scratch="$(mktemp -d /tmp/zurora-menu.XXXXXX)"
socket="zurora-menu-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT

mkdir "$scratch/board"
cp demo/* "$scratch/board/"
command=""
for word in "$@"; do command+="'$word' "; done
tmux -L "$socket" -f /dev/null new-session -d -s menu -x 80 -y 25 -c "$scratch/board" \
  "$command; echo \"zurora ended: \$?\"; sleep 60"
wait_for() {
  local i
  for ((i = 0; i < tenths; i++)); do
    screen="$(tmux -L "$socket" capture-pane -p -t menu)"
    [[ "$screen" == *"$1"* ]] && return 0
    sleep 0.1
  done
  echo "$program: the screen never showed \"$1\":"$'\n'"$screen" >&2
  exit 1
}
wait_for "R U R A Z A D I  L O G S  M E N U"
wait_for "Version $version "
tmux -L "$socket" send-keys -t menu x
wait_for "zurora ended: 0"
