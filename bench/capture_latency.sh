#!/usr/bin/env bash
# How long after a tone starts in a private sound server's null sink the first frame shows
# it, at 10 frames/s: zembra-player's capture render (raw frames, the spectrum and the scope
# at 640x200) against cava reading the same monitor (raw ASCII bars). bench/capture_latency
# plays the tones at a low latency and stamps each frame as it arrives. Each round runs every
# case in turn, TONES tones each (default 15); the figures are the medians of each round's
# median delay over ROUNDS rounds (default 3), with their range.
# Usage: bench/capture_latency.sh PATH/TO/zembra-player PATH/TO/capture_latency [ROUNDS [TONES [CASE ...]]]
#   CASE: spectrum:640x200, scope:1920x1080, ... or cava (default: the spectrum, the scope, cava)
set -euo pipefail
player=${1:?usage: $0 PATH/TO/zembra-player PATH/TO/capture_latency [ROUNDS [TONES [CASE ...]]]}
tool=${2:?usage: $0 PATH/TO/zembra-player PATH/TO/capture_latency [ROUNDS [TONES [CASE ...]]]}
# LAX=1 plays the tones at the server's default latency, as a file player would (see
# capture_latency.cpp).
lax=()
[ "${LAX:-0}" = 1 ] && lax=(--lax)
rounds=${3:-3}
tones=${4:-15}
shift $(($# < 4 ? $# : 4))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(spectrum:640x200 scope:640x200 cava)
command -v cava >/dev/null || { echo "$0 needs cava (Debian: cava)" >&2; exit 1; }
source "$(dirname "$0")/capture_common.sh"
cava_config "$work/cava.conf" /dev/stdout

# run CASE: the round's median delay in ms.
run() {
  local c=$1
  if [ "$c" = cava ]; then
    "$tool" --tones "$tones" "${lax[@]}" --cava -- cava -p "$work/cava.conf" 2>"$work/stderr" >"$work/out" ||
      { cat "$work/stderr" >&2; exit 1; }
  else
    local view=${c%%:*} size=${c#*:}
    DISPLAY= WAYLAND_DISPLAY= "$tool" --tones "$tones" "${lax[@]}" --player "$size:$view" -- \
      "$player" --capture --render - --mode "$view" --size "$size" --fps 10 --theme plain \
      2>"$work/stderr" >"$work/out" || { cat "$work/stderr" >&2; exit 1; }
  fi
  awk '/^median/ { print $2 }' "$work/out"
}

declare -A results
for ((r = 1; r <= rounds; ++r)); do
  for c in "${cases[@]}"; do
    start_pulse
    results[$c]+="$(run "$c")"$'\n'
    stop_pulse
  done
done

played="at a low latency"
[ ${#lax[@]} -gt 0 ] && played="at the server's default latency"
echo "delay from a tone's start in the sink to the first frame showing it, 10 frames/s, $tones tones"
echo "a case, played $played;"
echo "median [min-max] over $rounds interleaved rounds of each round's median, ms:"
echo "load: $(cat /proc/loadavg)"
for c in "${cases[@]}"; do
  printf '  %-20s %s\n' "$c" "$(printf '%s' "${results[$c]}" | awk 'NF' | summary | awk '{ printf "%.1f [%.1f-%.1f]", $1, $2, $3 }')"
done
