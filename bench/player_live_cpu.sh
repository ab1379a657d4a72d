#!/usr/bin/env bash
# Measures the live player's CPU use: zembra-player on the built-in signal in a window on a
# private Xvfb, for the spectrum and the scope at 640x200 and 1920x1080, each over SECONDS
# (default 30) after a few seconds to settle. A user pays for both processes, so the X
# server's share is counted alongside the player's.
# Usage: bench/player_live_cpu.sh PATH/TO/zembra-player [SECONDS [VIEW:SIZE[:SCALE] ...]]
#   e.g. bench/player_live_cpu.sh build/player/zembra-player 10 scope:1920x1080 spectrum:640x200:linear
# (SCALE is the spectrum's --scale; the player's default otherwise).
set -euo pipefail
player=${1:?usage: $0 PATH/TO/zembra-player [SECONDS [VIEW:SIZE[:SCALE] ...]]}
seconds=${2:-30}
shift $(($# < 2 ? $# : 2))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(spectrum:640x200 spectrum:1920x1080 scope:640x200 scope:1920x1080)
settle=3

work=$(mktemp -d)
xvfb="" pid=""
stop() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  pid="" xvfb=""
}
cleanup() {
  stop
  rm -rf "$work"
}
trap cleanup EXIT

# utime + stime of a process, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

echo "live player on Xvfb, built-in signal, 10 frames/s, ${seconds} s a case, % of one core:"
printf '  %-27s %8s %8s %8s\n' "view, window" player Xvfb sum
for c in "${cases[@]}"; do
  IFS=: read -r view size scale <<<"$c"
  extra=()
  [ -n "$scale" ] && extra=(--scale "$scale")
  rm -f "$work/display"
  mkfifo "$work/display"
  # A fresh server for each case, so none pays for the one before.
  Xvfb -displayfd 3 -screen 0 2048x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  xvfb=$!
  read -r number <"$work/display"
  DISPLAY=":$number" WAYLAND_DISPLAY="" GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory \
    "$player" --silent --mode "$view" --size "$size" "${extra[@]}" 2>"$work/stderr" &
  pid=$!
  sleep "$settle"
  kill -0 "$pid" 2>/dev/null || { echo "the player quit:" >&2; cat "$work/stderr" >&2; exit 1; }
  p0=$(ticks "$pid") x0=$(ticks "$xvfb") t0=$(date +%s.%N)
  sleep "$seconds"
  p1=$(ticks "$pid") x1=$(ticks "$xvfb") t1=$(date +%s.%N)
  stop
  awk -v name="$view $size${scale:+ $scale}" -v p="$((p1 - p0))" -v x="$((x1 - x0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
    wall = t1 - t0
    printf "  %-27s %7.2f%% %7.2f%% %7.2f%%\n", name, 100 * p / hz / wall, 100 * x / hz / wall, 100 * (p + x) / hz / wall
  }'
  sed 's/^/    player said: /' "$work/stderr"
done
