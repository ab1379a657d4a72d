#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo player need.
# Skips apt entirely when everything is already there, so repeated runs are quick.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libcairo2-dev libpixman-1-dev libpango1.0-dev libgtk-3-dev
  libfftw3-dev libsndfile1-dev libmpg123-dev libpulse-dev
  clang libclang-rt-14-dev valgrind
  xvfb xdotool x11-apps imagemagick xauth
  qt6-base-dev libgtk-4-dev doxygen git
  qt6-tools-dev qt6-declarative-dev qml6-module-qtquick qml6-module-qtqml-workerscript
  pulseaudio pulseaudio-utils flac vorbis-tools sox
  libx11-dev libxext-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  # The peer the capture benchmarks measure the player against.
  cava
)

# Where PipeWire serves the pulse protocol, installing pulseaudio would remove it; the
# sound tests then skip for want of the pulseaudio binary.
if dpkg-query -W -f='${Status}' pipewire-pulse 2>/dev/null | grep -q "install ok installed"; then
  kept=()
  for p in "${packages[@]}"; do [ "$p" = pulseaudio ] || kept+=("$p"); done
  packages=("${kept[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
