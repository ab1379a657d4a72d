#!/usr/bin/env bash
# Builds the wildcard fuzzer with clang in a build directory of its own and
# runs it for a bounded time; exits non-zero on any crash or disagreement.
# Usage: fuzz/run-wildmatch-fuzz.sh [seconds (default 60)] [build dir] [libFuzzer flags...]
set -euo pipefail

seconds=${1:-60}
source_dir=${ZF_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
build_dir=${2:-$source_dir/build-wild-fuzz}

cmake -S "$source_dir" -B "$build_dir" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZF_BUILD_FUZZ=ON -DZF_BUILD_TESTS=OFF -DZF_BUILD_BENCH=OFF -DZF_BUILD_PLAYER=OFF -DZF_INSTALL=OFF
cmake --build "$build_dir" --target wildmatch_fuzz -j "$(nproc)"

# Run on a copy of the seeds so that inputs found on the way stay out of the checkout.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$source_dir"/fuzz/corpus/wildmatch/* "$corpus"/
"$build_dir"/fuzz/wildmatch_fuzz -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build_dir/" "${@:3}" "$corpus"
