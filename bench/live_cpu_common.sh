# What the live CPU scripts share, sourced by them: a fresh Xvfb for each case, and the CPU a
# program and the server take over SECONDS of wall time after a few seconds to settle.
# A user pays for both processes, so the server's share is counted alongside the program's.
# The sourcing script sets `seconds`, starts the program with `start_xvfb` and `pid`, then
# calls `measure`.
settle=3
work=$(mktemp -d)
xvfb="" pid="" display=""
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

# A fresh server for the next case, so none pays for the one before; sets xvfb and display.
start_xvfb() {
  rm -f "$work/display"
  mkfifo "$work/display"
  Xvfb -displayfd 3 -screen 0 2048x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  xvfb=$!
  local number
  read -r number <"$work/display"
  display=":$number"
}

# measure NAME COLUMN_WIDTH WHO: waits for the program (pid, its stderr in $work/stderr) to
# settle, prints NAME with the program's, the server's and their sum in % of one core, then
# what WHO said on stderr, and stops both.
measure() {
  local name=$1 width=$2 who=$3
  sleep "$settle"
  kill -0 "$pid" 2>/dev/null || { echo "the $who quit:" >&2; cat "$work/stderr" >&2; exit 1; }
  local p0 x0 t0 p1 x1 t1
  p0=$(ticks "$pid") x0=$(ticks "$xvfb") t0=$(date +%s.%N)
  sleep "$seconds"
  p1=$(ticks "$pid") x1=$(ticks "$xvfb") t1=$(date +%s.%N)
  stop
  awk -v name="$name" -v width="$width" -v p="$((p1 - p0))" -v x="$((x1 - x0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
    wall = t1 - t0
    printf "  %-*s %7.2f%% %7.2f%% %7.2f%%\n", width, name, 100 * p / hz / wall, 100 * x / hz / wall, 100 * (p + x) / hz / wall
  }'
  sed "s/^/    $who said: /" "$work/stderr"
}
