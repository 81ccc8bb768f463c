#!/usr/bin/env bash
# Qt 6 for 64-bit Windows (mingw-w64), cross-built once per machine from
# Debian's own qt6-base source, for the windows-qt preset.
#
#   tools/qt-windows.sh path    prints the folder that holds (or will hold) it
#   tools/qt-windows.sh build   builds it there unless it is there already
#
# The folder lives outside the clone, in ${XDG_CACHE_HOME:-~/.cache}/talmir,
# and its name carries the Qt version, the cross compiler's version and a
# hash of everything below that decides the build, so a change of any of
# them makes a new folder and every run with the same ones reuses the old.
# A build happens in a folder of its own beside the cache and is renamed into
# place only when Qt is installed, so an interrupted or failed build leaves
# no half-made Qt behind. The host's moc, rcc and uic (qt6-base-dev-tools,
# the same version) do the code generation.
set -euo pipefail

fail() { echo "qt-windows: $*" >&2; exit 1; }

triplet=x86_64-w64-mingw32
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/talmir

# The cross build's toolchain: the -posix compilers, as the project's own.
toolchain() {
  cat <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_STRIP $triplet-strip)
set(CMAKE_FIND_ROOT_PATH /usr/$triplet)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

# Core, Gui, Widgets and Test with the windows platform plugin and the Vista
# style, drawn with GDI; the third-party libraries Qt bundles, since Debian
# has none of them for mingw; nothing the program does not use.
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_jpeg=OFF -DFEATURE_icu=OFF
  -DFEATURE_glib=OFF -DFEATURE_zstd=OFF
  -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
  # FEATURE_opengl=OFF alone leaves dynamic GL on, which the windows
  # plugin does not build without.
  -DINPUT_opengl=no -DFEATURE_opengl=OFF
  # 6.4.2's plugin links a DirectWrite font database that Gui does not
  # build for mingw; GDI's font engine stays.
  -DFEATURE_directwrite=OFF -DFEATURE_direct2d=OFF
  # The +dfsg source has no wintab.h.
  -DFEATURE_tabletevent=OFF
)

qt_version() {
  dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null \
    || fail "qt6-base-dev is not installed (tools/install-deps.sh)"
}

toolchain_version() {
  command -v $triplet-g++-posix >/dev/null \
    || fail "$triplet-g++-posix is missing (g++-mingw-w64-x86-64-posix)"
  $triplet-g++-posix -dumpfullversion
  dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev 2>/dev/null || true
}

cache_dir() {
  local qt gcc recipe
  qt=$(qt_version)
  gcc=$(toolchain_version | head -1)
  recipe=$( { toolchain_version; toolchain; printf '%s\n' "${options[@]}"; } | sha256sum | cut -c1-12)
  echo "$cache_root/qt6-mingw-${qt//[^A-Za-z0-9.+-]/_}-gcc$gcc-$recipe"
}

# A copy of the system's sources as deb-src, in apt state of our own: the
# system's apt configuration and lists stay as they are.
fetch_source() {
  local work=$1 version=$2 apt=$1/apt f
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f"
    echo
  done >"$apt/sources.list.d/system.sources"
  if [ -f /etc/apt/sources.list ]; then
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list
  fi >"$apt/sources.list"
  local opts=(
    -o "Dir::Etc::SourceList=$apt/sources.list"
    -o "Dir::Etc::SourceParts=$apt/sources.list.d"
    -o "Dir::State::Lists=$apt/lists"
    -o "Dir::Cache=$apt/cache"
  )
  apt-get "${opts[@]}" -q update >"$work/apt-update.log" 2>&1 \
    || { cat "$work/apt-update.log" >&2; fail "apt-get update of the source lists failed"; }
  (cd "$work" && apt-get "${opts[@]}" -q source "qt6-base=$version") >"$work/apt-source.log" 2>&1 \
    || { tail -20 "$work/apt-source.log" >&2; fail "apt-get source qt6-base=$version failed"; }
}

# The build's own folder, removed whatever way the script ends.
work=""
trap '[ -z "$work" ] || rm -rf "$work"' EXIT

build() {
  local dir version src
  dir=$(cache_dir)
  if [ -f "$dir/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "qt-windows: $dir is there"
    return 0
  fi
  for tool in dpkg-source cmake ninja /usr/lib/qt6/libexec/moc; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh)"
  done
  mkdir -p "$cache_root"
  # One build at a time per machine; the lock also makes any build folder
  # left by a killed run safe to remove.
  exec 8>"$cache_root/.lock"
  flock 8
  if [ -f "$dir/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "qt-windows: $dir is there"
    return 0
  fi
  rm -rf "$cache_root"/.build-*
  work=$(mktemp -d "$cache_root/.build-XXXXXX")
  version=$(qt_version)
  echo "qt-windows: building Qt $version for $triplet into $dir (about 15 minutes on 4 cores, once per machine)"
  local start=$SECONDS
  fetch_source "$work" "$version"
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
  [ -n "$src" ] || fail "apt-get source gave no qt6-base folder"
  toolchain >"$work/toolchain.cmake"
  cmake -S "$src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$work/prefix" \
    "${options[@]}" >"$work/configure.log" 2>&1 \
    || { tail -40 "$work/configure.log" >&2; fail "configuring Qt failed (log above)"; }
  cmake --build "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1 \
    || { grep -B5 -A20 -m1 'FAILED:' "$work/build.log" >&2 || tail -40 "$work/build.log" >&2; fail "building Qt failed (log above)"; }
  cmake --install "$work/build" --strip >"$work/install.log" 2>&1 \
    || { tail -40 "$work/install.log" >&2; fail "installing Qt failed (log above)"; }
  [ -f "$work/prefix/lib/cmake/Qt6/Qt6Config.cmake" ] || fail "the installed Qt has no Qt6Config.cmake"
  rm -rf "$dir"
  mv -T "$work/prefix" "$dir"
  echo "qt-windows: done in $((SECONDS - start)) s: $dir ($(du -sh "$dir" | cut -f1))"
}

case "${1-}" in
  path) cache_dir ;;
  build) build ;;
  *) echo "usage: $0 path|build" >&2; exit 2 ;;
esac
