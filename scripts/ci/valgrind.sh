#!/usr/bin/env bash
# Runs under valgrind memcheck the lifecycle program (tests/lifecycle_main.cpp: every mode,
# size changes, paints, timers, menus, disposal, destruction) and the soak's warm-up plus a
# thousand random frames (every size, mode and band count with hostile data). Any leak or
# invalid access fails the check.
# Usage: scripts/ci/valgrind.sh [BUILD_DIR]   (default: build-pkg; configured RelWithDebInfo if missing)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build-pkg}

if [ ! -f "$build/CMakeCache.txt" ]; then
  mkdir -p "$build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log" >&2; exit 1; }
fi
if grep -q '^ZF_SANITIZE:STRING=.\+' "$build/CMakeCache.txt"; then
  echo "valgrind: $build is a sanitizer build; memcheck needs a plain one" >&2
  exit 1
fi
cmake --build "$build" --target lifecycle_test soak_test -j "$(nproc)" >"$build/valgrind-build.log" 2>&1 ||
  { cat "$build/valgrind-build.log" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
memcheck() {  # memcheck NAME program args...
  local name=$1 status=0; shift
  valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
    --track-origins=yes --num-callers=30 --log-file="$work/$name.log" "$@" >"$work/$name.out" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$work/$name.out" "$work/$name.log" >&2
    echo "valgrind: $name FAILED (exit status $status)" >&2
    exit 1
  fi
  grep -E 'ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|All heap blocks' "$work/$name.log" |
    sed "s/^==[0-9]*== */valgrind: $name: /"
}

memcheck lifecycle "$build/tests/lifecycle_test"
# Resident memory means nothing under valgrind, so the soak's own bound is lifted.
memcheck soak "$build/tests/soak_test" --frames 1000 --max-growth-kib 100000000
echo "valgrind: ok"
