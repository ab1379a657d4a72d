#!/usr/bin/env bash
# CPU cost of the zembravisualizer element against GStreamer's own visualisers on the same
# minute of audio, through gst-launch-1.0 into fakesink: the spectrum against spectrascope,
# the scope against wavescope (both shader=none), at 640x200 and 1920x1080, 10 frames/s.
# The target: at most half of spectrascope's CPU, and no more than wavescope's. Each round
# runs every case once, the programs in turns; prints the median of the rounds with their
# range (user + system CPU of gst-launch-1.0), and how many frames each made (GStreamer's
# own visualisers make a frame per incoming buffer when the buffers are shorter than a
# frame: about 25 a second from a WAV file at 10 frames/s asked for).
# Needs gstreamer1.0-tools, -plugins-base, -good and -bad, and sox.
# Usage: bench/gstreamer_cpu.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [ROUNDS]}
rounds=${2:-3}
plugin_dir=$(cd "$build/gstreamer" && pwd)
[ -e "$plugin_dir/libgstzembrafunctions.so" ] || { echo "$0: no plugin in $plugin_dir" >&2; exit 1; }
command -v sox >/dev/null || { echo "$0 needs sox" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GST_PLUGIN_PATH_1_0=$plugin_dir GST_REGISTRY_1_0=$work/registry.bin
for element in zembravisualizer spectrascope wavescope; do
  gst-inspect-1.0 "$element" >/dev/null 2>&1 || { echo "$0: no element $element" >&2; exit 1; }
done

# shellcheck source=music.sh
source "$(dirname "$0")/music.sh"
make_music "$work"

pipeline() {  # pipeline ELEMENT... : the gst-launch-1.0 arguments, element and size last
  local size=$1; shift
  echo filesrc location="$work/music.wav" ! decodebin ! audioconvert ! "$@" ! \
    "video/x-raw,width=${size%x*},height=${size#*x},framerate=10/1" ! fakesink
}
# user + system CPU seconds of gst-launch-1.0 running a pipeline.
cpu() {
  local TIMEFORMAT='%U %S'
  # shellcheck disable=SC2046
  { time gst-launch-1.0 -q $(pipeline "$@") >/dev/null 2>"$work/stderr"; } 2>"$work/time" ||
    { cat "$work/stderr" >&2; exit 1; }
  awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}
frames() {
  # shellcheck disable=SC2046
  gst-launch-1.0 $(pipeline "$@" | sed 's/fakesink$/fakesink silent=false/') -v 2>&1 | grep -c 'chain  '
}
summary() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f [%.3f-%.3f]", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }'; }

cases=(
  "spectrum 640x200|zembravisualizer|spectrascope shader=none|0.5"
  "spectrum 1920x1080|zembravisualizer|spectrascope shader=none|0.5"
  "scope 640x200|zembravisualizer view=scope|wavescope shader=none|1"
  "scope 1920x1080|zembravisualizer view=scope|wavescope shader=none|1"
)
declare -A ours theirs
for ((r = 0; r < rounds; ++r)); do
  for c in "${cases[@]}"; do
    IFS='|' read -r name element peer _ <<<"$c"
    size=${name#* }
    # shellcheck disable=SC2086
    ours[$name]+="$(cpu "$size" $element) "
    # shellcheck disable=SC2086
    theirs[$name]+="$(cpu "$size" $peer) "
  done
done

echo "60 s of 44.1 kHz stereo WAV, 10 frames/s into fakesink; user + system CPU of gst-launch-1.0,"
echo "median [range] of $rounds interleaved rounds; load $(cut -d' ' -f1-3 /proc/loadavg) before the frame counts"
printf '  %-20s %-24s %-24s %7s %8s  %s\n' case zembravisualizer peer ratio target "frames (ours / peer's)"
for c in "${cases[@]}"; do
  IFS='|' read -r name element peer target <<<"$c"
  size=${name#* }
  a=$(tr ' ' '\n' <<<"${ours[$name]}" | grep . | summary)
  b=$(tr ' ' '\n' <<<"${theirs[$name]}" | grep . | summary)
  # shellcheck disable=SC2086
  counted="$(frames "$size" $element) / $(frames "$size" $peer)"
  awk -v name="$name" -v a="$a" -v b="$b" -v peer="${peer%% *}" -v target="$target" -v counted="$counted" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    printf "  %-20s %-24s %-24s %6.2fx %7s  %s\n", name, a, peer " " b, (y[1] > 0 ? x[1] / y[1] : 0), "<=" target "x", counted
  }'
done
