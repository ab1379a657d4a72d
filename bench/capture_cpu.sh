#!/usr/bin/env bash
# The CPU desktop capture costs: zembra-player rendering what a private sound server's null
# sink plays (--capture, raw frames to /dev/null, 10 frames/s) at 640x200 and 1920x1080,
# against cava reading the same monitor (raw bars to /dev/null, 10 frames/s), while paplay
# plays a file into the sink. A user pays for the sound server too, so its share is counted
# with each client's. Each round runs every case in turn, SECONDS each (default 20) after a
# few to settle; the figures are medians over ROUNDS rounds (default 3) with their ranges,
# in % of one core, and context switches a second of all the client's threads.
# Usage: bench/capture_cpu.sh PATH/TO/zembra-player [SECONDS [ROUNDS [CASE ...]]]
#   CASE: spectrum:640x200, scope:1920x1080, ... or cava (default: both sizes of the
#   spectrum, and cava)
set -euo pipefail
player=${1:?usage: $0 PATH/TO/zembra-player [SECONDS [ROUNDS [CASE ...]]]}
seconds=${2:-20}
rounds=${3:-3}
shift $(($# < 3 ? $# : 3))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(spectrum:640x200 spectrum:1920x1080 cava)
command -v cava >/dev/null || { echo "$0 needs cava (Debian: cava)" >&2; exit 1; }
command -v sox >/dev/null || { echo "$0 needs sox" >&2; exit 1; }
source "$(dirname "$0")/capture_common.sh"
settle=3

# A minute of a tone gliding over the range with a soft noise bed, looped by paplay.
sox -n -r 44100 -b 16 -c 2 "$work/glide.wav" synth 60 sine 100-8000 vol 0.5
sox -n -r 44100 -b 16 -c 2 "$work/noise.wav" synth 60 pinknoise vol 0.03
sox -m "$work/glide.wav" "$work/noise.wav" "$work/music.wav"
cava_config "$work/cava.conf" /dev/null

# run CASE: starts the client, measures it and the server, prints "cpu server switches".
run() {
  local c=$1 pid
  if [ "$c" = cava ]; then
    cava -p "$work/cava.conf" >/dev/null 2>"$work/stderr" &
  else
    local view=${c%%:*} size=${c#*:}
    DISPLAY= WAYLAND_DISPLAY= "$player" --capture --render - --mode "$view" --size "$size" --fps 10 \
      >/dev/null 2>"$work/stderr" &
  fi
  pid=$!
  sleep "$settle"
  kill -0 "$pid" 2>/dev/null || { echo "$c quit:" >&2; cat "$work/stderr" >&2; exit 1; }
  local p0 s0 c0 t0 p1 s1 c1 t1
  p0=$(ticks "$pid") s0=$(ticks "$pulse_pid") c0=$(switches "$pid") t0=$(date +%s.%N)
  sleep "$seconds"
  p1=$(ticks "$pid") s1=$(ticks "$pulse_pid") c1=$(switches "$pid") t1=$(date +%s.%N)
  kill "$pid" && wait "$pid" 2>/dev/null || true
  awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v c=$((c1 - c0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
    wall = t1 - t0
    printf "%.3f %.3f %.1f\n", 100 * p / hz / wall, 100 * s / hz / wall, c / wall
  }'
}

start_pulse
paplay_loop() { while :; do paplay --device=bench "$work/music.wav" 2>/dev/null || return; done; }
paplay_loop &
client_pids+=($!)
sleep 1

declare -A results
for ((r = 1; r <= rounds; ++r)); do
  for c in "${cases[@]}"; do
    results[$c]+="$(run "$c")"$'\n'
  done
done

echo "capture of a null sink playing a file, 10 frames/s, $seconds s a case, $rounds interleaved rounds;"
echo "median [min-max] of % of one core (client, sound server, both) and client context switches a second:"
echo "load: $(cat /proc/loadavg)"
printf '  %-20s %-22s %-22s %-22s %s\n' case client server both switches/s
for c in "${cases[@]}"; do
  data=${results[$c]}
  col() { printf '%s' "$data" | awk -v i="$1" 'NF { print $i }' | summary; }
  both=$(printf '%s' "$data" | awk 'NF { print $1 + $2 }' | summary)
  fmt() { awk '{ printf "%.2f [%.2f-%.2f]", $1, $2, $3 }' <<<"$1"; }
  printf '  %-20s %-22s %-22s %-22s %s\n' "$c" "$(fmt "$(col 1)")" "$(fmt "$(col 2)")" "$(fmt "$both")" \
    "$(col 3 | awk '{ printf "%.0f [%.0f-%.0f]", $1, $2, $3 }')"
done
