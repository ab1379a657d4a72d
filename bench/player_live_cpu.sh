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
source "$(dirname "$0")/live_cpu_common.sh"

echo "live player on Xvfb, built-in signal, 10 frames/s, ${seconds} s a case, % of one core:"
printf '  %-27s %8s %8s %8s\n' "view, window" player Xvfb sum
for c in "${cases[@]}"; do
  IFS=: read -r view size scale <<<"$c"
  extra=()
  [ -n "$scale" ] && extra=(--scale "$scale")
  start_xvfb
  DISPLAY="$display" WAYLAND_DISPLAY="" GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory \
    "$player" --silent --mode "$view" --size "$size" "${extra[@]}" 2>"$work/stderr" &
  pid=$!
  measure "$view $size${scale:+ $scale}" 27 player
done
