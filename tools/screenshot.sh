#!/usr/bin/env bash
# Saves a picture of the window as it opens: tools/screenshot.sh [out.png]
# With --series, a picture of the window while a series runs, its progress
# showing under the mode buttons (9999 frames at 9600 baud, taken 3 s in;
# the progress's tooltip is printed too):
#   bash tools/screenshot.sh --series progress.png
# The window speaks the language of the locale; TALMIR_LANG=en or ru picks one:
#   TALMIR_LANG=en bash tools/screenshot.sh window-en.png
# Builds what is needed, maps COM1 to a pseudo-terminal (never a real serial
# device) and runs the window on a virtual X display, where it grabs its own
# window and quits.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh
build=build/default
series=false
if [[ "${1:-}" == --series ]]; then
  series=true
  shift
fi
if $series; then default=talmir-progress.png; else default=talmir-window.png; fi
out=$(realpath -m "${1:-$build/$default}")

if $series; then
  build_default talmir_progress_picture
  program=("$build/tests/main/talmir_progress_picture" "$out")
else
  build_default talmir
  program=(env TALMIR_SCREENSHOT="$out" "$build/Main/talmir")
fi
hold_pty
trap release_pty EXIT

TALMIR_PORTS="COM1=$pts" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" "${program[@]}"
echo "$out"
