#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks it as a distribution would: the
# installed layout; that the core library needs no window toolkit; consumer programs built
# outside the source tree against it (C++ through the CMake package setting no standard, C++
# with plain g++ and pkg-config, C99 through pkg-config, one finding WildMatch with dlopen, a
# C99 host of the analysis library through pkg-config and through its CMake component, a
# GTK3 host asking for that component alone, every header after Xlib's and Windows' macros,
# the examples); the GStreamer plugin in GStreamer's plugin directory for the prefix, which
# gst-inspect-1.0 finds and the installed playbin example plays through from a moved prefix;
# that a C++17 compile stops with one clear error; and the exported symbols against
# scripts/ci/exported-symbols.txt.
# Usage: scripts/ci/packaging.sh [BUILD_DIR]                    (default: build-pkg)
#        scripts/ci/packaging.sh --update-symbols [BUILD_DIR]   rewrites the symbol list
#          (and still fails while symbols outside ZembraFunctions:: and WildMatch are exported)
# BUILD_DIR is configured (RelWithDebInfo) if it does not exist yet; the library is built.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
symbol_list=$root/scripts/ci/exported-symbols.txt

update=0
if [ "${1:-}" = "--update-symbols" ]; then update=1; shift; fi
build=${1:-$root/build-pkg}

failures=0
fail() { echo "packaging: FAIL: $*" >&2; failures=$((failures + 1)); }
log_or_die() {  # log_or_die LOG command...: runs quietly, shows the log if it fails
  local log=$1; shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "packaging: FAIL: $*" >&2; exit 1; }
}

if [ ! -f "$build/CMakeCache.txt" ]; then
  mkdir -p "$build"
  log_or_die "$build/configure.log" cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
build=$(cd "$build" && pwd)
log_or_die "$build/packaging-build.log" cmake --build "$build" -j "$(nproc)"

# The defined dynamic symbols, demangled, without the linker's own section markers.
exported_symbols() {
  nm -D --defined-only --format=posix "$1" | awk '{print $1}' | sed 's/@.*//' |
    grep -vxE '_edata|_end|__bss_start|_init|_fini' | c++filt | LC_ALL=C sort -u
}
# Prints the symbols that are neither the C API (WildMatch, ZembraFunctionsVersion, the GTK
# views' zf_control_view_* functions and their enums' types, the analyser's zf_analyser_* and
# zf_analysis_* and its GLib face, the capture's zf_capture_*) nor in namespace ZembraFunctions (also as the subject of a
# vtable, typeinfo or thunk, or after a template function's return type).
foreign_symbols() {
  local symbol subject
  while IFS= read -r symbol; do
    case "$symbol" in
      WildMatch | ZembraFunctionsVersion | zf_control_view_* | zf_visualization_type_get_type) continue ;;
      zf_view_capture_state_get_type) continue ;;
      zf_analyser_* | zf_analysis_* | zf_frequency_scale_get_type | zf_sample_format_* | zf_capture_*) continue ;;
    esac
    subject=$(sed -E 's/^(typeinfo name for|typeinfo for|vtable for|VTT for|construction vtable for|(non-)?virtual thunk to|covariant return thunk to|guard variable for) //' <<<"$symbol")
    grep -qE '^ZembraFunctions::|^[^(<]* ZembraFunctions::' <<<"$subject" || echo "$symbol"
  done
}
check_symbols() {  # check_symbols LIBRARY
  local actual foreign
  actual=$(exported_symbols "$1")
  foreign=$(foreign_symbols <<<"$actual")
  if [ -n "$foreign" ]; then
    fail "symbols outside the public API are exported (hide them, e.g. with a linker version script):"
    sed 's/^/  /' <<<"$foreign" >&2
  fi
  if [ "$update" = 1 ]; then
    {
      echo "# Dynamic symbols libZembraFunctions.so defines (nm -D --defined-only, demangled),"
      echo "# for a GCC RelWithDebInfo build."
      echo "# Regenerate with: scripts/ci/packaging.sh --update-symbols [BUILD_DIR]"
      echo "$actual"
    } >"$symbol_list"
    echo "packaging: wrote $(wc -l <<<"$actual") symbols to ${symbol_list#"$root"/}"
    return
  fi
  local expected
  expected=$(grep -vE '^(#|$)' "$symbol_list" | LC_ALL=C sort -u)
  if [ "$actual" != "$expected" ]; then
    fail "the exported symbols differ from ${symbol_list#"$root"/} (- listed only, + exported only);" \
      "if the change is intended, run scripts/ci/packaging.sh --update-symbols"
    diff <(echo "$expected") <(echo "$actual") | grep -E '^[<>]' | sed 's/^</  -/; s/^>/  +/' >&2 || true
  else
    echo "packaging: $(wc -l <<<"$actual") exported symbols match the list"
  fi
}

if [ "$update" = 1 ]; then
  check_symbols "$build/libZembraFunctions.so"
  exit $((failures > 0))
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
log_or_die "$tmp/install.log" cmake --install "$build" --prefix "$prefix"

# Layout.
libdir_rel=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
includedir_rel=$(sed -n 's/^CMAKE_INSTALL_INCLUDEDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
libdir=$prefix/$libdir_rel
includedir=$prefix/$includedir_rel/ZembraFunctions
top=$(cd "$prefix/$includedir_rel" && ls -A)
[ "$top" = ZembraFunctions ] || fail "the include directory holds more than ZembraFunctions/: $top"
real=$(find "$libdir" -maxdepth 1 -type f -name 'libZembraFunctions.so.*.*.*' -printf '%f\n' 2>/dev/null | head -n 1)
[ -n "$real" ] || fail "no versioned libZembraFunctions.so.X.Y.Z in $libdir_rel"
soname=$(readelf -d "$libdir/$real" 2>/dev/null | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libZembraFunctions.so.1" ] || fail "the SONAME is '$soname', not libZembraFunctions.so.1"
[ "$(readlink "$libdir/libZembraFunctions.so.1" || true)" = "$real" ] || fail "libZembraFunctions.so.1 is not a link to $real"
[ "$(readlink "$libdir/libZembraFunctions.so" || true)" = "libZembraFunctions.so.1" ] ||
  fail "libZembraFunctions.so is not a link to libZembraFunctions.so.1"
for f in export.h version.h host/toolkit.h host/headless.h visualization/visualization.h wildcard/wildmatch.h; do
  [ -f "$includedir/$f" ] || fail "header $f is not installed"
done
for f in host/resource_id.h host/brush_pixels.h host/pixels/pixel_fill.h host/pixels/span_batch.h \
  visualization/spectrum_math.h visualization/painter_math.h wildcard/segment_search.h; do
  [ ! -e "$includedir/$f" ] || fail "internal header $f is installed"
done
stray=$(cd "$includedir" && find . -type f \( -path '*/detail/*' -o -name '*_internal.h' -o ! -name '*.h' \))
[ -z "$stray" ] || fail "files that are not public headers are installed: $stray"
# Every installed header is reachable from a chief header; any other is internal and should
# be named *_internal.h, moved to a detail/ folder or listed in cmake/install.cmake.
declare -A reached=()
reach() {  # reach HEADER (relative to the include directory)
  local header=$1 included dir
  [ -n "${reached[$header]:-}" ] && return
  reached[$header]=1
  dir=$(dirname "$header")
  while IFS= read -r included; do
    if [ -f "$includedir/$dir/$included" ]; then reach "$(realpath -m --relative-to="$includedir" "$includedir/$dir/$included")"
    elif [ -f "$includedir/$included" ]; then reach "$included"
    fi
  done < <(sed -n -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' \
    -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<ZembraFunctions\/\([^>]*\)>.*/\1/p' "$includedir/$header")
}
# The backends' headers under their names and under the deprecated ones, which are entry
# points of their own.
for chief in host/toolkit.h host/headless.h host/gtk3/gtk3.h host/gtk4/gtk4.h host/qt6/qt.h host/qt6/visualization_widget.h \
  host/qt6/visualization_item.h visualization/visualization.h \
  wildcard/wildmatch.h version.h host/gtk.h host/gtk3/gtk.h host/gtk4/gtk.h analysis/analyser.h analysis/analysis.h \
  analysis/gobject.h analysis/capture.h analysis/capture_c.h analysis/playback_clock.h; do
  [ -f "$includedir/$chief" ] && reach "$chief"
done
while IFS= read -r header; do
  [ -n "${reached[$header]:-}" ] || fail "installed header $header is not included by any public header"
done < <(cd "$includedir" && find . -name '*.h' -printf '%P\n')
for f in cmake/ZembraFunctions/ZembraFunctionsConfig.cmake cmake/ZembraFunctions/ZembraFunctionsConfigVersion.cmake \
  cmake/ZembraFunctions/ZembraFunctionsTargets.cmake pkgconfig/ZembraFunctions.pc; do
  [ -f "$libdir/$f" ] || fail "$libdir_rel/$f is not installed"
done
# Each backend built is a library, a component and a pkg-config file of its own.
backends=()
for pair in gtk3:Gtk3 gtk4:Gtk4 qt6:Qt6; do
  name=${pair%%:*} component=${pair#*:}
  [ -e "$build/backends/$name/libZembraFunctions-$name.so" ] || continue
  backends+=("$component")
  for f in "libZembraFunctions-$name.so.1" "pkgconfig/ZembraFunctions-$name.pc" \
    "cmake/ZembraFunctions/ZembraFunctions${component}Config.cmake"; do
    [ -e "$libdir/$f" ] || fail "$libdir_rel/$f is not installed"
  done
done
echo "packaging: backends installed: ${backends[*]:-none}"
# The analysis is a library, a component and a pkg-config file of its own too, and finds the
# core beside itself.
for f in libZembraFunctions-analysis.so.1 pkgconfig/ZembraFunctions-analysis.pc \
  cmake/ZembraFunctions/ZembraFunctionsAnalysisConfig.cmake; do
  [ -e "$libdir/$f" ] || fail "$libdir_rel/$f is not installed"
done
for f in analysis/analyser.h analysis/analysis.h analysis/capture.h analysis/capture_c.h analysis/playback_clock.h; do
  [ -f "$includedir/$f" ] || fail "header $f is not installed"
done
analysis_needs=$(readelf -d "$libdir/libZembraFunctions-analysis.so.1" | grep NEEDED | grep -iE 'gtk|gdk|qt|X11|wayland|sndfile|pulse' || true)
[ -z "$analysis_needs" ] || fail "libZembraFunctions-analysis needs more than the core: $analysis_needs"

# The GStreamer plugin, when built, lands in GStreamer's plugin directory for the prefix.
plugin_rel=""
if [ -e "$build/gstreamer/libgstzembrafunctions.so" ]; then
  plugin_rel=$(sed -n 's/^ZF_INSTALL_GSTREAMER_PLUGINDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
  [ -f "$prefix/$plugin_rel/libgstzembrafunctions.so" ] || fail "the GStreamer plugin is not installed in $plugin_rel"
  echo "packaging: the GStreamer plugin is installed in $plugin_rel"
fi

# Qt's plugins where Qt looks under the prefix, finding the package's libraries in it.
for plugin in qt6/plugins/designer/libzembrafunctions-designer.so qt6/qml/ZembraFunctions/libzembrafunctionsplugin.so; do
  name=$(basename "$plugin" .so)
  [ -e "$build/qt6/${plugin#qt6/}" ] || continue
  if [ ! -e "$libdir/$plugin" ]; then fail "$libdir_rel/$plugin is not installed"; continue; fi
  missing=$(env -u LD_LIBRARY_PATH ldd "$libdir/$plugin" | grep 'not found' || true)
  [ -z "$missing" ] || fail "the installed $name does not find: $missing"
  where=$(env -u LD_LIBRARY_PATH ldd "$libdir/$plugin" | awk '/libZembraFunctions/ {print $3}' | sort -u)
  for w in $where; do
    case "$w" in "$prefix"/*) ;; *) fail "the installed $name loads $w, not from the prefix" ;; esac
  done
done
if [ -e "$build/qt6/qml/ZembraFunctions/qmldir" ] && [ ! -e "$libdir/qt6/qml/ZembraFunctions/qmldir" ]; then
  fail "$libdir_rel/qt6/qml/ZembraFunctions/qmldir is not installed"
fi

# Only the backends load a window toolkit.
toolkits=$(readelf -d "$libdir/$real" | grep NEEDED | grep -iE 'gtk|gdk|qt|X11|wayland' || true)
[ -z "$toolkits" ] || fail "libZembraFunctions needs a window toolkit: $toolkits"
pc_requires=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --print-requires --print-requires-private ZembraFunctions)
! grep -qiE 'gtk|qt' <<<"$pc_requires" || fail "ZembraFunctions.pc requires a window toolkit: $pc_requires"

# Consumers, from a copy outside the source tree, so they can reach nothing but the prefix.
cp -r "$root/tests/consumers" "$tmp/src"
run() {  # run NAME command...: the consumer must succeed and use the installed library
  local name=$1; shift
  if "$@" >"$tmp/$name.out" 2>&1; then cat "$tmp/$name.out"; else cat "$tmp/$name.out" >&2; fail "$name failed"; fi
}
uses_prefix() {  # uses_prefix PROGRAM: it loads libZembraFunctions (and any other of ours) from the prefix
  local where found=0
  while IFS= read -r where; do
    found=1
    case "$where" in
      "$prefix"/*) ;;
      *) fail "$(basename "$1") loads a ZembraFunctions library from '$where', not from the prefix" ;;
    esac
  done < <(ldd "$1" | awk '/libZembraFunctions/ {print $3}')
  [ "$found" = 1 ] || fail "$(basename "$1") loads no ZembraFunctions library"
}

cmake_consumer() {  # cmake_consumer NAME SOURCE_DIR [cmake args...]: configures and builds it
  local name=$1 dir=$2; shift 2
  log_or_die "$tmp/$name.configure.log" cmake -S "$dir" -B "$tmp/build-$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "$@"
  grep -q "^ZembraFunctions_DIR:PATH=$libdir/cmake/ZembraFunctions\$" "$tmp/build-$name/CMakeCache.txt" ||
    fail "the $name consumer did not find the package in the prefix"
  log_or_die "$tmp/$name.build.log" cmake --build "$tmp/build-$name" -j "$(nproc)"
}

# C++ through CMake, setting no standard: the target brings C++20.
cmake_consumer cxx "$tmp/src/cxx"
grep -q 'CMAKE_CXX_STANDARD' "$tmp/src/cxx/CMakeLists.txt" && fail "the CMake consumer sets a C++ standard itself"
uses_prefix "$tmp/build-cxx/cxx_consumer"
run cxx_consumer "$tmp/build-cxx/cxx_consumer"

export PKG_CONFIG_PATH="$libdir/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
# C++ with plain g++ and pkg-config. pkg-config cannot pass a standard on without lowering a
# later one a consumer chose, so the consumer names C++20 itself.
read -ra zf_flags <<<"$(pkg-config --cflags --libs ZembraFunctions)"
log_or_die "$tmp/gxx.build.log" g++ -std=c++20 -Wall -Wextra -Werror "$tmp/src/cxx/cxx_consumer.cpp" \
  -o "$tmp/gxx_consumer" "${zf_flags[@]}" -Wl,-rpath,"$libdir"
uses_prefix "$tmp/gxx_consumer"
run gxx_consumer "$tmp/gxx_consumer"

# Older standards: the C++ headers stop at once with one error naming C++20; the C header is fine.
for std in c++17 c++14; do
  if g++ -std=$std -fsyntax-only "$tmp/src/cxx17/needs_cxx20.cpp" "${zf_flags[@]}" >"$tmp/$std.out" 2>&1; then
    fail "a $std compile of the C++ headers succeeded"
  else
    errors=$(grep -c 'error' "$tmp/$std.out" || true)
    first=$(grep -m1 'error' "$tmp/$std.out")
    grep -q 'needs C++20' <<<"$first" || fail "the first $std error does not name C++20: $first"
    [ "$errors" -le 3 ] || { cat "$tmp/$std.out" >&2; fail "a $std compile gives $errors errors, not one"; }
  fi
done
echo "packaging: a C++17 compile stops with: $(grep -m1 'error' "$tmp/c++17.out" | sed 's/.*error: //')"
log_or_die "$tmp/c-header-cxx17.log" g++ -std=c++17 -Wall -Werror "$tmp/src/cxx17/c_header_in_cxx17.cpp" \
  -o "$tmp/c_header_in_cxx17" "${zf_flags[@]}" -Wl,-rpath,"$libdir"
run c_header_in_cxx17 "$tmp/c_header_in_cxx17"

# C99 through pkg-config, by name at run time, and the analysis through pkg-config and through
# the CMake package's Analysis component.
cmake_consumer c "$tmp/src/c"
uses_prefix "$tmp/build-c/c_consumer"
run c_consumer "$tmp/build-c/c_consumer"
run dlopen_consumer "$tmp/build-c/dlopen_consumer" "$libdir/libZembraFunctions.so.1"
for consumer in analysis_consumer_pkgconfig analysis_consumer_cmake; do
  uses_prefix "$tmp/build-c/$consumer"
  run "$consumer" "$tmp/build-c/$consumer"
done

# A GTK3 host that asks for that component alone, shown on a private X server.
if [[ " ${backends[*]} " == *" Gtk3 "* ]]; then
  cmake_consumer gtk3 "$tmp/src/gtk3"
  run gtk3_consumer xvfb-run -a "$tmp/build-gtk3/gtk3_consumer"
fi

# Every installed header after a host's macros: Xlib's (and GDK's X11 header's, for the
# GTK backends), and the names Windows' headers define.
cmake_consumer macros "$tmp/src/macros"
echo "packaging: every installed header compiles after Xlib's and Windows' macros"

# The examples, as a project of their own against the package.
cp -r "$root/examples" "$tmp/examples"
cmake_consumer examples "$tmp/examples"
for component in "${backends[@]}"; do
  name=$(tr '[:upper:]' '[:lower:]' <<<"$component")
  [ -x "$tmp/build-examples/zf-example-$name" ] || fail "zf-example-$name was not built against the package"
done
run example_headless "$tmp/build-examples/zf-example-headless" "$tmp/example.png"
run example_wildmatch "$tmp/build-examples/zf-example-wildmatch" '*.flac' a.flac b.ogg

# GStreamer's own tools and the playbin example take the installed plugin, which finds the
# package's libraries through its run path, from a registry of this check's own.
gst_installed() {  # gst_installed PREFIX command...: runs the command with PREFIX's plugin
  local at=$1; shift
  env -u LD_LIBRARY_PATH GST_PLUGIN_PATH_1_0="$at/$plugin_rel" GST_PLUGIN_SYSTEM_PATH_1_0= \
    GST_REGISTRY_1_0="$tmp/registry-$(basename "$at").bin" "$@"
}
if [ -n "$plugin_rel" ]; then
  if gst_installed "$prefix" gst-inspect-1.0 zembravisualizer >"$tmp/inspect.out" 2>&1 &&
    grep -q "Filename *$prefix/$plugin_rel/libgstzembrafunctions.so" "$tmp/inspect.out"; then
    echo "packaging: gst-inspect-1.0 finds zembravisualizer in the installed plugin"
  else
    cat "$tmp/inspect.out" >&2
    fail "gst-inspect-1.0 does not find zembravisualizer in the installed plugin"
  fi
  [ -x "$tmp/build-examples/zf-example-gstreamer" ] || fail "zf-example-gstreamer was not built against the package"
  env -u LD_LIBRARY_PATH GST_PLUGIN_PATH_1_0= GST_REGISTRY_1_0="$tmp/registry-wav.bin" gst-launch-1.0 -q \
    audiotestsrc num-buffers=20 ! audio/x-raw,rate=44100,channels=2 ! wavenc ! filesink location="$tmp/tone.wav" ||
    fail "cannot write a WAV file with gst-launch-1.0"
fi

# The installed player: it renders without a window toolkit or sound server loaded, and
# hands what needs them (here GTK's theme, with no display) to the desktop program.
player=$prefix/bin/zembra-player
if [ -x "$player" ]; then
  needed=$(readelf -d "$player" | grep NEEDED | grep -iE 'gtk|gdk|pulse' || true)
  [ -z "$needed" ] || fail "zembra-player loads a toolkit or sound server itself: $needed"
  libexecdir_rel=$(sed -n 's/^CMAKE_INSTALL_LIBEXECDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
  [ -x "$prefix/$libexecdir_rel/zembra-player/zembra-player-desktop" ] ||
    fail "zembra-player-desktop is not installed in $libexecdir_rel/zembra-player"
  for args in "--render - --frames 2 --size 8x4" "--theme system --render - --frames 2 --size 8x4"; do
    # shellcheck disable=SC2086
    if env -u LD_LIBRARY_PATH DISPLAY= WAYLAND_DISPLAY= "$player" $args >"$tmp/player.out" 2>"$tmp/player.err"; then
      [ "$(stat -c %s "$tmp/player.out")" = 256 ] || fail "the installed player wrote $(stat -c %s "$tmp/player.out") bytes for: $args"
    else
      cat "$tmp/player.err" >&2
      fail "the installed player failed: $args"
    fi
  done
  grep -q -- '--theme system asks GTK' "$tmp/player.err" || fail "the installed player did not hand --theme system over"
  echo "packaging: the installed player renders, and hands GTK's theme to the desktop program"
fi

# Installed programs find the installed libraries through run paths relative to themselves:
# the whole tree, moved to another prefix, still runs with nothing in LD_LIBRARY_PATH.
moved=$tmp/moved/elsewhere
mkdir -p "$(dirname "$moved")"
cp -a "$prefix" "$moved"
for program in "$moved"/bin/* "$moved"/lib*/zembra-player/*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  missing=$(env -u LD_LIBRARY_PATH ldd "$program" | grep 'not found' || true)
  [ -z "$missing" ] || fail "installed $(basename "$program") does not find: $missing"
  where=$(env -u LD_LIBRARY_PATH ldd "$program" | awk '/libZembraFunctions/ {print $3}' | sort -u)
  for w in $where; do
    case "$w" in "$moved"/*) ;; *) fail "installed $(basename "$program") loads $w, not from its own prefix" ;; esac
  done
done
if [ -x "$moved/bin/zf-example-headless" ]; then
  run installed_example_headless env -u LD_LIBRARY_PATH "$moved/bin/zf-example-headless" "$tmp/installed-example.png"
else
  fail "zf-example-headless is not installed"
fi
if [ -x "$moved/bin/zembra-player" ]; then
  env -u LD_LIBRARY_PATH DISPLAY= WAYLAND_DISPLAY= "$moved/bin/zembra-player" --render - --frames 1 --size 8x4 >"$tmp/moved.out" ||
    fail "the player moved to another prefix does not run"
fi
if [ -n "$plugin_rel" ]; then
  missing=$(env -u LD_LIBRARY_PATH ldd "$moved/$plugin_rel/libgstzembrafunctions.so" | grep 'not found' || true)
  [ -z "$missing" ] || fail "the installed GStreamer plugin does not find: $missing"
  # The system's plugins for playbin, this prefix's for the visualiser.
  if ! env -u LD_LIBRARY_PATH GST_PLUGIN_PATH_1_0="$moved/$plugin_rel" GST_REGISTRY_1_0="$tmp/registry-moved.bin" \
    "$moved/bin/zf-example-gstreamer" "$tmp/tone.wav" fakesink fakesink >"$tmp/playbin.out" 2>&1; then
    cat "$tmp/playbin.out" >&2
    fail "the installed playbin example does not play through the plugin moved to another prefix"
  fi
fi
echo "packaging: the installed programs run from another prefix with no LD_LIBRARY_PATH"

for lib in "$libdir"/libZembraFunctions-*.so.1; do
  [ -e "$lib" ] || continue
  foreign=$(exported_symbols "$lib" | foreign_symbols)
  [ -z "$foreign" ] || fail "$(basename "$lib") exports symbols outside the public API: $foreign"
done
check_symbols "$libdir/$real"

if [ "$failures" -gt 0 ]; then
  echo "packaging: $failures check(s) failed" >&2
  exit 1
fi
echo "packaging: ok"
