#!/usr/bin/env bash
# The include arrows between rooms, read from the #include lines as any tool would: the core
# (host/, visualization/, wildcard/ and their public headers) names no window toolkit and no
# backend, the drawing fast paths (host/pixels/) include nothing of the project, and no room
# includes the player. Prints the arrows it found.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
python3 - "$root" <<'PY'
import pathlib, re, sys
root = pathlib.Path(sys.argv[1])
inc = root / "include"
include_re = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
toolkit_re = re.compile(r'^(gtk/|gdk/|glib|gio/|Q[A-Z]|Qt[A-Z]|X11/|pulse/|gst/)')

def room(path):
    rel = path.relative_to(root).as_posix()
    m = re.match(r'include/ZembraFunctions/(host/(gtk3|gtk4|qt6|gobject)|host/gtk\.h)', rel)
    if m: return "backends"
    m = re.match(r'include/ZembraFunctions/([a-z_]+)/', rel)
    if m: return "host" if m.group(1) == "host" else m.group(1)
    if rel.startswith("include/ZembraFunctions/"): return "package"  # export.h, version.h
    if rel.startswith("host/pixels/"): return "pixels"
    return rel.split("/")[0]

def resolve(source, quote, name):
    if quote == '"':
        candidates = [source.parent / name, root / name]
        for base in source.parents:
            if base == root: break
            candidates.append(base / name)
    else:
        candidates = [inc / name]
    for c in candidates:
        if c.is_file(): return c.resolve()
    return None

core = {"host", "visualization", "wildcard", "package"}
arrows, problems = set(), []
for source in sorted(list(root.glob("include/**/*.h")) + [p for d in ("host", "visualization", "wildcard", "backends", "analysis", "gstreamer", "player") for p in (root / d).glob("**/*") if p.suffix in (".h", ".cpp", ".c")]):
    here = room(source)
    for quote, name in include_re.findall(source.read_text(errors="replace")):
        if here in core | {"pixels"} and toolkit_re.match(name):
            problems.append(f"{source.relative_to(root)} ({here}) includes the toolkit header {name}")
        target = resolve(source, quote, name)
        if not target or root not in target.parents: continue
        there = room(target)
        if there == here: continue
        arrows.add((here, there))
        if here == "pixels" or (here in core and there not in core | {"pixels"}) or there == "player":
            problems.append(f"{source.relative_to(root)} ({here}) includes {target.relative_to(root)} ({there})")
for a, b in sorted(arrows): print(f"rooms: {a} -> {b}")
for p in problems: print("rooms: FAIL: " + p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
