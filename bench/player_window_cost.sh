#!/usr/bin/env bash
# Start-up and memory of the live player: the wall time from starting it to its window's
# map and to the first drawing into it, and its resident memory SECONDS after that, on a
# private Xvfb (a fresh one for every run, so no run finds what another left on the
# server), the GTK 3 player at 640x200 on the built-in signal. Given more than one program
# (e.g. another build of the player, or an example), the programs take turns, round after
# round, and each line gives the median of the rounds and their range.
# Usage: bench/player_window_cost.sh PATH/TO/zf-window-shown SECONDS PROGRAM [PROGRAM...] [-- ARG...]
#   (ARG...: the programs' arguments; default --silent --size 640x200). ROUNDS (default 5)
#   sets the rounds.
set -euo pipefail
shown=${1:?usage: $0 PATH/TO/zf-window-shown SECONDS PROGRAM [PROGRAM...] [-- ARG...]}
seconds=${2:?seconds}
shift 2
programs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do programs+=("$1"); shift; done
[ $# -gt 0 ] && shift
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(--silent --size 640x200)
rounds=${ROUNDS:-5}
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb() {
  rm -f "$work/display"
  mkfifo "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  xvfb=$!
  local number
  read -r number <"$work/display"
  display=":$number"
}

echo "window start-up and memory, ${args[*]}, $rounds rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 0; round < rounds; round++)); do
  for i in "${!programs[@]}"; do
    start_xvfb
    DISPLAY="$display" WAYLAND_DISPLAY="" GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory QT_QPA_PLATFORM=xcb \
      "$shown" "$seconds" "${programs[$i]}" "${args[@]}" >>"$work/$i" 2>"$work/stderr" ||
      { echo "${programs[$i]} failed:" >&2; cat "$work/stderr" >&2; exit 1; }
    kill "$xvfb" && wait "$xvfb" 2>/dev/null || true
    xvfb=""
  done
done
printf '  %-50s %22s %22s %22s\n' program "to map, ms" "to drawn, ms" "resident, MB"
for i in "${!programs[@]}"; do
  name=${programs[$i]}
  [ ${#name} -gt 50 ] && name="...${name: -47}"
  # The median of each column, with the lowest and highest.
  stats=$(for column in 1 2 3; do
    cut -d' ' -f"$column" "$work/$i" | sort -n | awk -v column="$column" '{ v[NR] = $1 } END {
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      s = column == 3 ? 1024 : 1
      printf "%7.1f (%5.1f-%5.1f) ", m / s, v[1] / s, v[NR] / s }'
  done)
  printf '  %-50s %s\n' "$name" "$stats"
done
