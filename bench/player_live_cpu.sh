#!/usr/bin/env bash
# Measures the live player's CPU use: zembra-player on the built-in signal in a 640x200
# window on a private Xvfb, over SECONDS (default 30) after a few seconds to settle.
# Usage: bench/player_live_cpu.sh PATH/TO/zembra-player [SECONDS]
set -euo pipefail
player=${1:?usage: $0 PATH/TO/zembra-player [SECONDS]}
seconds=${2:-30}
settle=3

work=$(mktemp -d)
xvfb="" pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
read -r number <"$work/display"

DISPLAY=":$number" WAYLAND_DISPLAY="" GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory \
  "$player" --size 640x200 2>"$work/stderr" &
pid=$!

# utime + stime of a process, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

sleep "$settle"
kill -0 "$pid" 2>/dev/null || { echo "the player quit:" >&2; cat "$work/stderr" >&2; exit 1; }
p0=$(ticks "$pid") x0=$(ticks "$xvfb") t0=$(date +%s.%N)
sleep "$seconds"
p1=$(ticks "$pid") x1=$(ticks "$xvfb") t1=$(date +%s.%N)
hz=$(getconf CLK_TCK)

awk -v p="$((p1 - p0))" -v x="$((x1 - x0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
  wall = t1 - t0
  printf "live player, 640x200 window on Xvfb, built-in signal, %.1f s:\n", wall
  printf "  zembra-player: %.3f s of CPU = %.2f%% of one core\n", p / hz, 100 * p / hz / wall
  printf "  Xvfb (the X server drawing it): %.3f s of CPU = %.2f%% of one core\n", x / hz, 100 * x / hz / wall
}'
sed 's/^/  player said: /' "$work/stderr"
