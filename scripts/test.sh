#!/usr/bin/env bash
# Builds the library and runs the whole test suite: a warnings-as-errors build, the same
# suite under AddressSanitizer + UndefinedBehaviorSanitizer, the concurrency tests under
# ThreadSanitizer, then every extra check in scripts/ci/ (packaging, the API reference, the
# README's code, fuzzing, valgrind, a quick run on a fresh clone).
# Usage: scripts/test.sh [--quick]   (--quick: the first build and its tests only)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
quick=0
[ "${1:-}" = "--quick" ] && quick=1

stage() { printf '\n=== %s ===\n' "$*"; }

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DZF_WERROR=ON "$@" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
}

mkdir -p build-test
stage "build (RelWithDebInfo, -Werror)"
build build-test/main -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage "tests"
ctest --test-dir build-test/main -j "$jobs" --output-on-failure --timeout 300

if [ "$quick" = 1 ]; then exit 0; fi

stage "build with AddressSanitizer + UndefinedBehaviorSanitizer"
build build-test/asan -DCMAKE_BUILD_TYPE=Debug -DZF_SANITIZE=address,undefined -DZF_BUILD_BENCH=OFF -DZF_BUILD_DOCS=OFF
stage "tests under ASan + UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-test/asan -j "$jobs" --output-on-failure --timeout 600 -LE no-sanitizer

stage "build with ThreadSanitizer"
build build-test/tsan -DCMAKE_BUILD_TYPE=Debug -DZF_SANITIZE=thread -DZF_BUILD_BENCH=OFF -DZF_BUILD_PLAYER=OFF \
  -DZF_BUILD_EXAMPLES=OFF -DZF_BUILD_DOCS=OFF -DZF_BUILD_GTK3=OFF -DZF_BUILD_GTK4=OFF -DZF_BUILD_QT6=OFF
stage "concurrency tests under TSan"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-test/tsan -j "$jobs" --output-on-failure --timeout 600 -L concurrency

for extra in scripts/ci/*.sh; do
  [ -e "$extra" ] || continue
  stage "$(basename "$extra" .sh)"
  bash "$extra" "$root/build-test/main"
done
stage "all checks passed"
