#!/usr/bin/env bash
# CPU cost of the analyser against GStreamer's spectrum element over the same minute of
# music-like stereo (44.1 kHz, 16-bit WAV): the element computing 512 bands every 100 ms,
# the analyser both channels' spectra every 100 ms for a 640-pixel control of 128 bands.
# Each side's cost is its program's user + system CPU less that of the same program only
# decoding the file (gst-launch without the element; analysis_file_cpu --decode-only). The
# four runs go in turns, REPEATS times (default 3); medians, with their ranges.
# Usage: bench/analysis_vs_gstreamer.sh PATH/TO/analysis_file_cpu [REPEATS]
set -euo pipefail
ours=${1:?usage: $0 PATH/TO/analysis_file_cpu [REPEATS]}
repeats=${2:-3}
for tool in sox gst-launch-1.0; do
  command -v "$tool" >/dev/null || { echo "$0 needs $tool (sox; gstreamer1.0-tools)" >&2; exit 1; }
done
gst-inspect-1.0 spectrum >/dev/null 2>&1 || { echo "$0 needs GStreamer's spectrum element (gstreamer1.0-plugins-good)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=music.sh
source "$(dirname "$0")/music.sh"
make_music "$work"
audio=$work/music.wav

cpu() {  # user + system CPU seconds of a command, its output thrown away
  local TIMEFORMAT='%U %S'
  { time "$@" >/dev/null 2>"$work/stderr"; } 2>"$work/time" || { cat "$work/stderr" >&2; exit 1; }
  awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}
stats() {  # median (low..high) of the values on stdin
  sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f %.3f %.3f\n", m, v[1], v[NR] }'
}

element=() analyser=() gst_total=() ours_total=()
for ((i = 0; i < repeats; ++i)); do
  with=$(cpu gst-launch-1.0 -q filesrc location="$audio" ! wavparse ! audioconvert ! \
    spectrum bands=512 interval=100000000 post-messages=true ! fakesink sync=false)
  without=$(cpu gst-launch-1.0 -q filesrc location="$audio" ! wavparse ! audioconvert ! fakesink sync=false)
  full=$(cpu "$ours" "$audio")
  decode=$(cpu "$ours" "$audio" --decode-only)
  element+=("$(awk -v a="$with" -v b="$without" 'BEGIN { printf "%.3f", a - b }')")
  analyser+=("$(awk -v a="$full" -v b="$decode" 'BEGIN { printf "%.3f", a - b }')")
  gst_total+=("$with") ours_total+=("$full")
done
read -r e elo ehi <<<"$(printf '%s\n' "${element[@]}" | stats)"
read -r a alo ahi <<<"$(printf '%s\n' "${analyser[@]}" | stats)"
read -r g _ _ <<<"$(printf '%s\n' "${gst_total[@]}" | stats)"
read -r o _ _ <<<"$(printf '%s\n' "${ours_total[@]}" | stats)"
echo "60 s of 44.1 kHz stereo, a spectrum every 100 ms; CPU seconds, median of $repeats (range):"
printf '  %-44s %7.3f s (%.3f..%.3f)   whole pipeline %.3f s\n' "GStreamer spectrum element, 512 bands" "$e" "$elo" "$ehi" "$g"
printf '  %-44s %7.3f s (%.3f..%.3f)   whole program  %.3f s\n' "analyser, both channels, 640 px / 128 bands" "$a" "$alo" "$ahi" "$o"
awk -v e="$e" -v a="$a" 'BEGIN { printf "  the analyser takes %.1fx less CPU than the element\n", (a > 0 ? e / a : 0) }'
echo "  load: $(cat /proc/loadavg)"
