#!/usr/bin/env bash
# One-step set-up: installs the Debian packages that are missing, builds, and runs the
# demo player on its built-in signal (a window where there is a display, otherwise a
# short headless render whose folder it prints). Extra arguments go to the player.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZF_BUILD_TESTS=OFF -DZF_BUILD_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)"
exec ./build-release/player/zembra-player "$@"
