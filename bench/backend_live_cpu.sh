#!/usr/bin/env bash
# Measures a window backend's live CPU use: its driver (bench/qt6_live_driver.cpp as
# zf-qt6-live, bench/gtk4_live_driver.cpp as zf-gtk4-live, bench/gtk3_live_driver.cpp as
# zf-gtk3-live) in a window on a private Xvfb,
# for the spectrum and the scope at 640x200 and 1920x1080, each over SECONDS (default 30)
# after a few seconds to settle. A user pays for both processes,
# so the X server's share is counted alongside the program's.
# Usage: bench/backend_live_cpu.sh qt6|gtk4|gtk3 PATH/TO/DRIVER [SECONDS [VIEW:SIZE ...]]
#   e.g. bench/backend_live_cpu.sh qt6 build/bench/zf-qt6-live 10 scope:1920x1080
set -euo pipefail
usage="usage: $0 qt6|gtk4|gtk3 PATH/TO/DRIVER [SECONDS [VIEW:SIZE ...]]"
backend=${1:?$usage}
program=${2:?$usage}
seconds=${3:-30}
shift $(($# < 3 ? $# : 3))
# What each toolkit needs to run on the bare X server (no GPU here).
case "$backend" in
  qt6) title="Qt 6" toolkit_env=(QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none) ;;
  gtk4) title="GTK 4" toolkit_env=(GDK_BACKEND=x11 GSK_RENDERER=cairo GDK_DEBUG=gl-disable NO_AT_BRIDGE=1
    GTK_A11Y=none GSETTINGS_BACKEND=memory) ;;
  gtk3) title="GTK3" toolkit_env=(GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(spectrum:640x200 spectrum:1920x1080 scope:640x200 scope:1920x1080)
source "$(dirname "$0")/live_cpu_common.sh"

echo "$title backend live on Xvfb, 10 frames/s, ${seconds} s a case, % of one core:"
printf '  %-20s %8s %8s %8s\n' "view, window" program Xvfb sum
for c in "${cases[@]}"; do
  view=${c%%:*} size=${c#*:}
  start_xvfb
  env DISPLAY="$display" WAYLAND_DISPLAY="" "${toolkit_env[@]}" XDG_RUNTIME_DIR="$work" \
    "$program" --view "$view" --size "$size" 2>"$work/stderr" &
  pid=$!
  measure "$view $size" 20 program
done
