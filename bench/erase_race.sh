#!/usr/bin/env bash
# Lines lost when the sysop erases the callers log while the board writes to
# it: the built program in tmux at 80x25 on a copy of the demo board (its
# callers log cut to one line), a writer beside it that appends a numbered
# line about every 20 ms, and "y" at the second question after a delay. Lost lines are the writer's lines
# (never shown: the writer starts when the questions are up) that no file
# of the board holds afterwards.
#
#   bench/erase_race.sh RUNS ZURORA [ZURORA...]
#
# Several programs (a build before and after a change) run in turn, case by
# case, so that their runs are paired.
#
# Cases: "append T" (a writer that opens, appends and closes for every
# line; "y" after T seconds, the writer going on 0.5 s after it), "holder"
# (a writer holding the log open with O_APPEND for 3 s, "y" at once) and
# "rename" (the log renamed away and a new one written while the questions
# wait). Prints one line per run, then min / median / max per program and
# case.
set -euo pipefail

runs=${1:?usage: erase_race.sh RUNS ZURORA [ZURORA...]}
shift
[ $# -gt 0 ] || { echo "usage: erase_race.sh RUNS ZURORA [ZURORA...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
socket=erase-race-$$
work=$(mktemp -d /tmp/erase-race-XXXXXX)
writer_pid=
trap 'if [ -n "$writer_pid" ]; then kill "$writer_pid" 2>/dev/null || true; fi;
      tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

screen() { tmux -L "$socket" capture-pane -p -t race; }
wait_for() {  # text [seconds]
  local until=$((SECONDS + ${2:-10}))
  until screen | grep -qF -- "$1"; do
    [ $SECONDS -lt $until ] || { echo "timed out waiting for: $1" >&2; screen >&2; return 1; }
    sleep 0.02
  done
}

# Appends "writer N" lines to callers.log in $1 until $1/stop exists; the
# number written in $1/written.
append_writer() {
  local n=0
  while [ ! -e "$1/stop" ]; do
    n=$((n + 1))
    printf 'writer %d\r\n' "$n" >>"$1/callers.log"
    echo "$n" >"$1/written"
    sleep 0.02
  done
}
holding_writer() {
  local n=0
  exec 3>>"$1/callers.log"
  while [ ! -e "$1/stop" ]; do
    n=$((n + 1))
    printf 'writer %d\r\n' "$n" >&3
    echo "$n" >"$1/written"
    sleep 0.02
  done
}

# One run: program, case, delay before "y"; prints "lost notice".
run_case() {
  local zurora=$1 kind=$2 delay=$3 board="$work/board"
  rm -rf "$board" && mkdir "$board" && cp "$here"/demo/* "$board"/
  # A log of one page, so that the questions follow the view at once.
  printf '07-01-1996 13:04  Linda Brown      Flint, MI    28800 bps   6 min\r\n' >"$board/callers.log"
  echo 0 >"$board/written"
  tmux -L "$socket" new-session -d -s race -x 80 -y 25 -c "$board" \
    "ZURORA_PRINTER=/dev/null $(printf %q "$zurora"); sleep 30"
  wait_for "MAILERS LOG"
  tmux -L "$socket" send-keys -t race d
  wait_for "Do you wish to Erase callers.log"
  tmux -L "$socket" send-keys -t race y e s Enter
  wait_for "Are you sure you wanna erase it?"
  case $kind in
    append) append_writer "$board" & writer_pid=$! ;;
    holder) holding_writer "$board" & writer_pid=$! ;;
    rename) mv "$board/callers.log" "$board/callers.old"
            printf 'writer 1\r\n' >"$board/callers.log"; echo 1 >"$board/written" ;;
  esac
  sleep "$delay"
  tmux -L "$socket" send-keys -t race y Enter
  # The notice stands for about a second before the menu comes back.
  local notice=no shown until=$((SECONDS + 10))
  until shown=$(screen) && grep -qF "MAILERS LOG" <<<"$shown"; do
    if grep -qF "File not found" <<<"$shown"; then notice=yes; fi
    [ $SECONDS -lt $until ] || { echo "timed out waiting for the menu" >&2; return 1; }
    sleep 0.02
  done
  case $kind in
    append) sleep 0.5 ;;
    holder) sleep 3 ;;
  esac
  if [ -n "$writer_pid" ]; then touch "$board/stop"; wait "$writer_pid" || true; writer_pid=; fi
  local written kept
  written=$(cat "$board/written")
  kept=$(cat "$board"/callers.log "$board"/callers.old 2>/dev/null | grep -c '^writer ' || true)
  tmux -L "$socket" kill-session -t race
  echo "$((written - kept)) $notice"
}

summary() {  # label, then numbers
  local label=$1
  shift
  local sorted
  sorted=$(printf '%s\n' "$@" | sort -n)
  local count=$#
  local min max median
  min=$(echo "$sorted" | head -1)
  max=$(echo "$sorted" | tail -1)
  median=$(echo "$sorted" | sed -n "$(((count + 1) / 2))p")
  printf '%-14s lines lost min %s / median %s / max %s (%d runs)\n' "$label" "$min" "$median" "$max" "$count"
}

declare -A lost
cases=("append 0.2" "append 1.5" "append 4" "holder 0" "rename 0")
for ((r = 1; r <= runs; r++)); do
  for c in "${cases[@]}"; do
    for zurora in "$@"; do
      read -r l notice < <(run_case "$zurora" $c)
      echo "run $r: $zurora: $c: lost $l, notice $notice"
      lost[$zurora|$c]="${lost[$zurora|$c]:-} $l"
    done
  done
done
for zurora in "$@"; do
  echo "$zurora:"
  for c in "${cases[@]}"; do
    # shellcheck disable=SC2086
    summary "  $c" ${lost[$zurora|$c]}
  done
done
