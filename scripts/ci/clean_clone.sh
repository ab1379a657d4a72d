#!/usr/bin/env bash
# Clones the committed tree into an empty folder and runs the quick suite there, so nothing
# the tests read can come from beside the repository or from files left uncommitted.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$root" "$work/repo"
bash "$work/repo/scripts/test.sh" --quick >"$work/quick.log" 2>&1 || { tail -n 60 "$work/quick.log" >&2; exit 1; }
grep -E 'tests passed|tests failed' "$work/quick.log" | tail -n 1
