#!/usr/bin/env bash
# GObject Introspection as a Python user meets it: installs a build into a temporary prefix,
# checks that each library with a GLib face installed its .gir and a .typelib naming the
# library where the prefix holds it, then runs each installed Python example under a
# private X server with nothing but GI_TYPELIB_PATH pointing at the prefix (no
# LD_LIBRARY_PATH, no PYTHONPATH): tests/gi/check_example.py checks the bars it shows, each
# property set and read back, a band count picked from the view's menu with the mouse
# arriving through notify::bands, and a capture that fails, with no sound server, with its
# state and message.
# Usage: scripts/ci/gi.sh [BUILD_DIR]   (default: build-pkg; configured and built if need be)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build-pkg}
python=/usr/bin/python3  # Debian's, with python3-gi

failures=0
fail() { echo "gi: FAIL: $*" >&2; failures=$((failures + 1)); }

if [ ! -f "$build/CMakeCache.txt" ]; then
  mkdir -p "$build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log"
fi
build=$(cd "$build" && pwd)
cmake --build "$build" -j "$(nproc)" >"$build/gi-build.log"
if ! grep -q '^ZF_HAVE_GIR:INTERNAL=ON' "$build/CMakeCache.txt"; then
  # CI installs gobject-introspection, so there a build without it is a fault, not a skip.
  if [ "${CI:-}" = true ]; then
    echo "gi: FAIL: the build makes no introspection data (gobject-introspection missing or ZF_BUILD_GIR=OFF)" >&2
    exit 1
  fi
  echo "gi: the build makes no introspection data (gobject-introspection missing or ZF_BUILD_GIR=OFF); skipped"
  exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"
libdir_rel=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
datadir_rel=$(sed -n 's/^CMAKE_INSTALL_DATADIR:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$datadir_rel" ] || datadir_rel=$(sed -n 's/^CMAKE_INSTALL_DATAROOTDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
typelibs=$prefix/$libdir_rel/girepository-1.0

namespaces=(ZembraFunctionsAnalysis)
[ -e "$build/backends/gtk3/libZembraFunctions-gtk3.so" ] && namespaces+=(ZembraFunctionsGtk3)
[ -e "$build/backends/gtk4/libZembraFunctions-gtk4.so" ] && namespaces+=(ZembraFunctionsGtk4)
for ns in "${namespaces[@]}"; do
  gir=$prefix/$datadir_rel/gir-1.0/$ns-1.0.gir
  typelib=$typelibs/$ns-1.0.typelib
  [ -f "$gir" ] || fail "$ns-1.0.gir is not installed in $datadir_rel/gir-1.0"
  [ -f "$typelib" ] || { fail "$ns-1.0.typelib is not installed in $libdir_rel/girepository-1.0"; continue; }
  library=$(GI_TYPELIB_PATH="$typelibs" g-ir-generate "$typelib" | sed -n 's/.*shared-library="\([^"]*\)".*/\1/p')
  case "$library" in
    "$prefix/$libdir_rel"/libZembraFunctions*.so.*) [ -f "$library" ] || fail "$ns's typelib names $library, which is not there" ;;
    *) fail "$ns's typelib names '$library', not the library in the prefix" ;;
  esac
done
echo "gi: ${namespaces[*]} installed, each typelib naming its library in the prefix"

examples=$prefix/$datadir_rel/ZembraFunctions/examples
for ns in "${namespaces[@]}"; do
  case "$ns" in ZembraFunctionsGtk3) example=gtk3_view.py ;; ZembraFunctionsGtk4) example=gtk4_view.py ;; *) continue ;; esac
  if [ ! -f "$examples/$example" ]; then
    fail "$example is not installed in $datadir_rel/ZembraFunctions/examples"
    continue
  fi
  if env -i PATH=/usr/bin:/bin HOME="$tmp" GI_TYPELIB_PATH="$typelibs" \
    xvfb-run -a -s "-screen 0 1280x800x24" "$python" "$root/tests/gi/check_example.py" "$examples/$example" \
    >"$tmp/$example.out" 2>&1; then
    echo "gi: $example: $(grep -c '^ok:' "$tmp/$example.out") checks passed"
  else
    grep -v 'session bus' "$tmp/$example.out" >&2
    fail "$example"
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "gi: $failures check(s) failed" >&2
  exit 1
fi
echo "gi: ok"
