# What the capture benchmarks share, sourced by them: a private PulseAudio daemon with a null
# sink (as the tests' own), so nothing of the machine's sound setup is touched, and medians
# with their ranges. The sourcing script calls start_pulse, then runs its clients with
# PULSE_SERVER and PULSE_COOKIE exported; stop_pulse ends the daemon (also on exit).
work=$(mktemp -d)
pulse_pid=""
client_pids=()
stop_pulse() {
  local p
  for p in "${client_pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  client_pids=()
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null || true
  pulse_pid=""
}
cleanup() {
  stop_pulse
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the daemon at RATE (default 44100) and waits until it answers.
start_pulse() {
  local rate=${1:-44100} dir="$work/pulse"
  rm -rf "$dir"
  mkdir -p "$dir/run"
  chmod 700 "$dir/run"
  echo "autospawn = no" >"$dir/client.conf"
  HOME="$dir" XDG_RUNTIME_DIR="$dir/run" PULSE_RUNTIME_PATH="$dir/run" PULSE_STATE_PATH="$dir/state" \
    PULSE_CONFIG_PATH="$dir/config" DISPLAY= DBUS_SESSION_BUS_ADDRESS=disabled: \
    pulseaudio -n --daemonize=no --system=no --exit-idle-time=-1 --use-pid-file=no --realtime=no \
    --high-priority=no --log-target=file:"$dir/log" \
    -L "module-null-sink rate=$rate sink_name=bench" \
    -L "module-native-protocol-unix socket=$dir/run/native auth-cookie=$dir/cookie" &
  pulse_pid=$!
  export PULSE_SERVER="unix:$dir/run/native" PULSE_COOKIE="$dir/cookie" PULSE_CLIENTCONFIG="$dir/client.conf"
  local i
  for ((i = 0; i < 100; ++i)); do
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "pulseaudio did not come up; see $dir/log" >&2
  exit 1
}

# utime + stime of a process (all its threads), in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Context switches of all a process's threads, voluntary and not.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'; }
hz=$(getconf CLK_TCK)

# "median min max" of the numbers on stdin.
summary() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f %.2f %.2f\n", m, v[1], v[NR]
  }'
}

# Writes a cava configuration to FILE: raw bars to TARGET at 10 frames a second from the
# default output's monitor, without smoothing that would hold a bar back.
cava_config() {
  local file=$1 target=$2
  cat >"$file" <<CAVA
[general]
framerate = 10
bars = 128
autosens = 0
sensitivity = 100
[input]
method = pulse
source = auto
[output]
method = raw
raw_target = $target
data_format = ascii
ascii_max_range = 1000
[smoothing]
integral = 0
monstercat = 0
waves = 0
gravity = 100
CAVA
}
