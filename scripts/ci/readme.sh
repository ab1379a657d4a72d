#!/usr/bin/env bash
# Every C and C++ block in README.md stands verbatim in a file under examples/, which the
# build compiles (and packaging.sh compiles again against the installed package), so each
# block compiles as shown.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
python3 - "$root" <<'PY'
import pathlib, re, sys
root = pathlib.Path(sys.argv[1])
readme = (root / "README.md").read_text()
sources = [p.read_text() for p in (root / "examples").rglob("*") if p.suffix in (".c", ".cpp", ".h")]
blocks = re.findall(r"^```(c|cpp)\n(.*?)^```", readme, re.S | re.M)
missing = [body for _, body in blocks if not any(body.strip("\n") in s for s in sources)]
for body in missing:
    print("readme: this block is in no file under examples/:\n" + body, file=sys.stderr)
print(f"readme: {len(blocks) - len(missing)} of {len(blocks)} code blocks stand in examples/")
sys.exit(1 if missing else 0)
PY
