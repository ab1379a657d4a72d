#!/usr/bin/env bash
# The element as GStreamer's own tools show and run it, with the plugin from the build and a
# registry of this test's own: gst-inspect-1.0 lists its properties, gst-launch-1.0 plays a
# WAV file through it (the README's line, into a fake sink), with properties set.
# Usage: launch_test.sh PLUGIN_DIR
set -euo pipefail
plugin_dir=${1:?usage: $0 PLUGIN_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GST_PLUGIN_PATH_1_0=$plugin_dir GST_REGISTRY_1_0=$work/registry.bin
fail() { echo "launch_test: FAIL: $*" >&2; exit 1; }

gst-inspect-1.0 zembravisualizer >"$work/inspect" 2>&1 || { cat "$work/inspect" >&2; fail "gst-inspect-1.0 zembravisualizer"; }
for property in view bands frequency-scale foreground-color background-color shader; do
  grep -q "^  $property  *:" "$work/inspect" || fail "gst-inspect-1.0 shows no property $property"
done
grep -q 'Default: 0, "none"' "$work/inspect" || fail "the shader is not none by default"
grep -q 'Filename *'"$plugin_dir"'/libgstzembrafunctions.so' "$work/inspect" || fail "the plugin is not the build's"

gst-launch-1.0 -q audiotestsrc num-buffers=50 wave=sine freq=1000 ! audio/x-raw,rate=44100,channels=2 ! wavenc ! \
  filesink location="$work/tone.wav" || fail "cannot write a WAV file"
for settings in "" "view=scope foreground-color=0xff00ff00" "view=nothing" "bands=16 frequency-scale=linear shader=fade"; do
  # shellcheck disable=SC2086
  gst-launch-1.0 -q filesrc location="$work/tone.wav" ! decodebin ! audioconvert ! zembravisualizer $settings ! \
    videoconvert ! fakesink >"$work/launch" 2>&1 || { cat "$work/launch" >&2; fail "gst-launch-1.0 with '$settings'"; }
done
echo "launch_test: gst-inspect-1.0 shows the element, gst-launch-1.0 plays through it"
