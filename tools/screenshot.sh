#!/usr/bin/env bash
# Saves a picture of the window as it opens: tools/screenshot.sh [out.png]
# Builds talmir if needed, maps COM1 to a pseudo-terminal (never a real serial
# device) and runs the program on a virtual X display; the program grabs its
# own window when TALMIR_SCREENSHOT names a file, then quits.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
out=$(realpath -m "${1:-$build/talmir-window.png}")

tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target talmir >/dev/null

coproc PTY { exec python3 tools/pty-hold.py; }
read -r pts <&"${PTY[0]}"
trap 'eval "exec ${PTY[1]}>&-"; wait' EXIT

TALMIR_PORTS="COM1=$pts" TALMIR_SCREENSHOT="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" "$build/Main/talmir"
echo "$out"
