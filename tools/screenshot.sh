#!/usr/bin/env bash
# Saves a picture of the window as it opens: tools/screenshot.sh [out.png]
# The window speaks the language of the locale; TALMIR_LANG=en or ru picks one:
#   TALMIR_LANG=en bash tools/screenshot.sh window-en.png
# Builds talmir if needed, maps COM1 to a pseudo-terminal (never a real serial
# device) and runs the program on a virtual X display; the program grabs its
# own window when TALMIR_SCREENSHOT names a file, then quits.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh
build=build/default
out=$(realpath -m "${1:-$build/talmir-window.png}")

build_default talmir
hold_pty
trap release_pty EXIT

TALMIR_PORTS="COM1=$pts" TALMIR_SCREENSHOT="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" "$build/Main/talmir"
echo "$out"
