#!/usr/bin/env bash
# Measures a window backend's live CPU use: its driver (bench/qt6_live_driver.cpp as
# zf-qt6-live, bench/gtk4_live_driver.cpp as zf-gtk4-live) in a window on a private Xvfb,
# for the spectrum and the scope at 640x200 and 1920x1080, each over SECONDS (default 30)
# after a few seconds to settle. A user pays for both processes,
# so the X server's share is counted alongside the program's.
# Usage: bench/backend_live_cpu.sh qt6|gtk4 PATH/TO/DRIVER [SECONDS [VIEW:SIZE ...]]
#   e.g. bench/backend_live_cpu.sh qt6 build/bench/zf-qt6-live 10 scope:1920x1080
set -euo pipefail
usage="usage: $0 qt6|gtk4 PATH/TO/DRIVER [SECONDS [VIEW:SIZE ...]]"
backend=${1:?$usage}
program=${2:?$usage}
seconds=${3:-30}
shift $(($# < 3 ? $# : 3))
# What each toolkit needs to run on the bare X server (no GPU here).
case "$backend" in
  qt6) title="Qt 6" toolkit_env=(QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none) ;;
  gtk4) title="GTK 4" toolkit_env=(GDK_BACKEND=x11 GSK_RENDERER=cairo GDK_DEBUG=gl-disable NO_AT_BRIDGE=1
    GTK_A11Y=none GSETTINGS_BACKEND=memory) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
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

echo "$title backend live on Xvfb, 10 frames/s, ${seconds} s a case, % of one core:"
printf '  %-20s %8s %8s %8s\n' "view, window" program Xvfb sum
for c in "${cases[@]}"; do
  view=${c%%:*} size=${c#*:}
  rm -f "$work/display"
  mkfifo "$work/display"
  # A fresh server for each case, so none pays for the one before.
  Xvfb -displayfd 3 -screen 0 2048x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  xvfb=$!
  read -r number <"$work/display"
  env DISPLAY=":$number" WAYLAND_DISPLAY="" "${toolkit_env[@]}" XDG_RUNTIME_DIR="$work" \
    "$program" --view "$view" --size "$size" 2>"$work/stderr" &
  pid=$!
  sleep "$settle"
  kill -0 "$pid" 2>/dev/null || { echo "the program quit:" >&2; cat "$work/stderr" >&2; exit 1; }
  p0=$(ticks "$pid") x0=$(ticks "$xvfb") t0=$(date +%s.%N)
  sleep "$seconds"
  p1=$(ticks "$pid") x1=$(ticks "$xvfb") t1=$(date +%s.%N)
  stop
  awk -v name="$view $size" -v p="$((p1 - p0))" -v x="$((x1 - x0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
    wall = t1 - t0
    printf "  %-20s %7.2f%% %7.2f%% %7.2f%%\n", name, 100 * p / hz / wall, 100 * x / hz / wall, 100 * (p + x) / hz / wall
  }'
  sed 's/^/    program said: /' "$work/stderr"
done
