#!/usr/bin/env bash
# CPU cost of the off-screen render against ffmpeg drawing the same minute of audio: the
# spectrum against showfreqs, the scope against showwaves in point mode, each at 640x200 and
# 1920x1080, 10 frames/s, raw RGBA to /dev/null. The spectrum runs on both of the player's
# frequency scales, log (the default) and linear (nearer showfreqs' own linear one), both
# from the analysis library's 9216-sample window padded to 18432 points. Both programs are
# run in turns, REPEATS times each (default 3), and the medians of their user + system CPU
# compared.
# Usage: bench/player_vs_ffmpeg.sh PATH/TO/zembra-player [REPEATS]
set -euo pipefail
player=${1:?usage: $0 PATH/TO/zembra-player [REPEATS]}
repeats=${2:-3}
command -v sox >/dev/null || { echo "$0 needs sox" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "$0 needs ffmpeg" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=music.sh
source "$(dirname "$0")/music.sh"
make_music "$work"
audio=$work/music.wav

# user + system CPU seconds of a command, its output thrown away.
cpu() {
  local TIMEFORMAT='%U %S'
  { time "$@" >/dev/null 2>"$work/stderr"; } 2>"$work/time" || { cat "$work/stderr" >&2; exit 1; }
  awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.3f-%.3f", low, high }'; }

echo "60 s of 44.1 kHz stereo, 10 frames/s, raw RGBA to /dev/null; user + system CPU, median [range] of $repeats"
echo "interleaved runs; load $(cut -d' ' -f1-3 /proc/loadavg) at the start:"
printf '  %-26s %-22s %-22s %8s\n' "view, size, scale" zembra-player ffmpeg ratio
for view in spectrum:log spectrum:linear scope; do
  mode=${view%%:*} scale=${view#*:}
  [ "$mode" = "$view" ] && scale=log
  for size in 640x200 1920x1080; do
    if [ "$mode" = spectrum ]; then
      filter="showfreqs=s=$size:rate=10"
      name="$mode $size $scale"
    else
      filter="showwaves=s=$size:mode=point:rate=10"
      name="$mode $size"
    fi
    ours=() theirs=()
    for ((i = 0; i < repeats; ++i)); do
      ours+=("$(cpu "$player" --render - --silent --mode "$mode" --scale "$scale" --size "$size" --fps 10 "$audio")")
      theirs+=("$(cpu ffmpeg -nostdin -v error -i "$audio" -filter_complex "[0:a]$filter,format=rgba" -f rawvideo -y /dev/null)")
    done
    a=$(printf '%s\n' "${ours[@]}" | median) b=$(printf '%s\n' "${theirs[@]}" | median)
    ar=$(printf '%s\n' "${ours[@]}" | range) br=$(printf '%s\n' "${theirs[@]}" | range)
    awk -v name="$name" -v a="$a" -v b="$b" -v ar="$ar" -v br="$br" -v which="$filter" 'BEGIN {
      printf "  %-26s %6.3fs [%s] %6.3fs [%s] %6.2fx   (ffmpeg %s)\n", name, a, ar, b, br, (a > 0 ? b / a : 0), which
    }'
  done
done
