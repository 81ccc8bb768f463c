#!/usr/bin/env bash
# Installs what building and testing Talmir needs on Debian 12, and nothing
# when it is all there already; then Qt for Windows (tools/qt-windows.sh),
# once per machine, unless TALMIR_PRESETS is set and leaves windows-qt out.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libcli11-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libfontconfig-dev libxcb1-dev
  qt6-tools-dev qt6-l10n-tools
  xvfb xauth xdotool fonts-dejavu-core python3
  desktop-file-utils appstream dpkg-dev file lintian librsvg2-bin man-db
  qemu-system-x86 busybox-static cpio
  # The Windows build of talmir-cli, and wine to test it (tools/wine-safe.sh).
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 util-linux
  # The faces a Windows machine has, for the window under wine.
  fonts-wine
  # Qt for Windows from Debian's qt6-base source (apt-get source with the
  # dpkg-dev above); talmir.exe's icon made and its resources read (icoutils).
  xz-utils icoutils
  # The window under wine: the text of its boxes, copied as Windows copies
  # it, and a window manager on its display.
  xclip openbox
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q "${missing[@]}"
fi

if [ -z "${TALMIR_PRESETS+set}" ] || [[ " $TALMIR_PRESETS " == *" windows-qt "* ]]; then
  "$(dirname "$0")/qt-windows.sh" build
fi
