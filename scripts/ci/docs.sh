#!/usr/bin/env bash
# Builds the API reference; Doxygen fails on any warning, an undocumented public member among them.
# Usage: scripts/ci/docs.sh [BUILD_DIR]   (default: build-pkg)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build-pkg}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target docs
echo "docs: $(find "$build/docs/html" -name '*.html' | wc -l) pages in $build/docs/html"
