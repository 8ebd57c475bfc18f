#!/usr/bin/env bash
# Runs the README's command for the Windows build under wine as it is
# written there (the indented line after the marker "<!-- the Windows demo
# -->"), from the repository, in tmux at 80x25: its menu must come up, D must
# page the callers log to the erase questions, "y" to both must erase it,
# and X must end the program with status 0. The log must be gone from the
# board the command names at its end, and demo/ in the repository must be
# as git has it.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
command="$(sed -n '/^<!-- the Windows demo -->$/,/^    /{s/^    //p}' README.md)"
[ -n "$command" ] || { echo "check-windows-demo: README.md has no command after <!-- the Windows demo -->" >&2; exit 1; }
socket="zurora-windows-demo-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true' EXIT
tmux -L "$socket" -f /dev/null new-session -d -s demo -x 80 -y 25 -c "$root" \
  "$command; echo \"demo ended: \$?\"; sleep 60"
screen=""
wait_for() {
  local i
  for ((i = 0; i < ${2:-200}; i++)); do
    screen="$(tmux -L "$socket" capture-pane -p -J -t demo)"
    [[ "$screen" == *"$1"* ]] && return 0
    sleep 0.1
  done
  echo "check-windows-demo: '$command' never showed \"$1\":"$'\n'"$screen" >&2
  exit 1
}
keys() { tmux -L "$socket" send-keys -t demo "$@"; }

# The first run builds the Windows programs, and may make the wine prefix.
wait_for "R U R A Z A D I  L O G S  M E N U" 3000
# The demo's callers log has two pages.
keys d
wait_for "Beth Clark"
keys Enter
wait_for "Tom Brown"
keys Enter
wait_for "Do you wish to Erase callers.log"
keys y Enter
wait_for "Are you sure you wanna erase it?"
keys y Enter
wait_for "MAILERS LOG"
keys x
wait_for "demo ended: 0"
board="$(sed -n 's/.*Demo board: \([^ ]*\) .*/\1/p' <<<"$screen" | tail -n 1)"
[ -d "$board" ] || { echo "check-windows-demo: no board named at the end:"$'\n'"$screen" >&2; exit 1; }
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$board"' EXIT
[ ! -e "$board/callers.log" ] || { echo "check-windows-demo: callers.log was not erased in $board" >&2; exit 1; }
[ -z "$(git status --porcelain -- demo)" ] || { echo "check-windows-demo: demo/ changed:" >&2; git status --short -- demo >&2; exit 1; }
echo "windows demo: '$command' showed the menu under wine, erased callers.log in its copy $board" \
  "and left demo/ as it was; X ended it with status 0"
