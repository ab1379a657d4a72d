#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time from the seed
# corpora in fuzz/corpus/, printing how many inputs each executed. Fails on any crash,
# sanitizer report or failed check.
# Usage: scripts/ci/fuzz.sh [MAIN_BUILD_DIR]
#   The fuzz build goes to MAIN_BUILD_DIR-fuzz, or build-pkg-fuzz without an argument.
#   ZF_FUZZ_SECONDS sets the time per fuzzer (default 60, or 30 when CI=true).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if [ -n "${1:-}" ]; then build="${1%/}-fuzz"; else build=$root/build-pkg-fuzz; fi
if [ "${CI:-}" = true ]; then default_seconds=30; else default_seconds=60; fi
seconds=${ZF_FUZZ_SECONDS:-$default_seconds}

mkdir -p "$build"
# The same options as fuzz/run-wildmatch-fuzz.sh, so that both share this build directory.
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZF_BUILD_FUZZ=ON -DZF_BUILD_TESTS=OFF -DZF_BUILD_BENCH=OFF \
  -DZF_BUILD_PLAYER=OFF -DZF_INSTALL=OFF -DZF_BUILD_GTK3=OFF -DZF_BUILD_GTK4=OFF -DZF_BUILD_QT6=OFF -DZF_BUILD_EXAMPLES=OFF -DZF_BUILD_DOCS=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target spectrum_fuzz -j "$(nproc)" >"$build/build.log" 2>&1 ||
  { cat "$build/build.log" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

report() {  # report NAME LOG: the executions libFuzzer counted
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$2" | tail -n 1)
  echo "fuzz: $1: ${runs:-?} executions in ${seconds} s"
}

# Runs on a copy of the seeds so that inputs found on the way stay out of the checkout.
mkdir "$work/spectrum"
cp "$root"/fuzz/corpus/spectrum/* "$work/spectrum/"
if ! "$build/fuzz/spectrum_fuzz" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
  -artifact_prefix="$build/spectrum-" "$work/spectrum" >"$work/spectrum.log" 2>&1; then
  tail -n 60 "$work/spectrum.log" >&2
  echo "fuzz: spectrum_fuzz FAILED; the input is saved under $build/spectrum-*" >&2
  exit 1
fi
report spectrum_fuzz "$work/spectrum.log"

if [ -f "$root/fuzz/run-wildmatch-fuzz.sh" ]; then
  if ! bash "$root/fuzz/run-wildmatch-fuzz.sh" "$seconds" "$build" >"$work/wildmatch.log" 2>&1; then
    tail -n 60 "$work/wildmatch.log" >&2
    echo "fuzz: the wildmatch fuzzer FAILED" >&2
    exit 1
  fi
  report wildmatch_fuzz "$work/wildmatch.log"
fi
echo "fuzz: ok"
