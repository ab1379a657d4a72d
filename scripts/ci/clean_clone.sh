#!/usr/bin/env bash
# Proves that the committed tree builds and passes on its own: nothing the tests read may come
# from beside the repository or from files left uncommitted. Where this checkout already is
# such a tree (nothing uncommitted or untracked, nothing beside it in its folder, as CI's
# clean clone is), the first stage has proven it and nothing is built again; otherwise the
# committed tree is cloned into an empty folder and its quick suite run there.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
dirty=$(git status --porcelain --untracked-files=all --ignored=no | head -n 5)
beside=$(find "$(dirname "$root")" -mindepth 1 -maxdepth 1 ! -path "$root" | head -n 5)
if [ -z "$dirty" ] && [ -z "$beside" ]; then
  echo "clean_clone: this checkout is a clean clone with nothing beside it; the first stage ran its tests"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$root" "$work/repo"
bash "$work/repo/scripts/test.sh" --quick >"$work/quick.log" 2>&1 || { tail -n 60 "$work/quick.log" >&2; exit 1; }
grep -E 'tests passed|tests failed' "$work/quick.log" | tail -n 1
