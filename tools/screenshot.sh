#!/usr/bin/env bash
# Saves a picture of the window as it opens: tools/screenshot.sh [out.png]
# With --series, a picture of the window while a series runs, its progress
# showing under the mode buttons (9999 frames at 9600 baud, taken 3 s in;
# the progress's tooltip is printed too):
#   bash tools/screenshot.sh --series progress.png
# With --busy, a picture of the error box for a start on a port that another
# program has opened since start-up, the holder named in the reason beneath;
# its texts are printed too:
#   TALMIR_LANG=ru bash tools/screenshot.sh --busy box-ru.png
# The window speaks the language of the locale; TALMIR_LANG=en or ru picks one:
#   TALMIR_LANG=en bash tools/screenshot.sh window-en.png
# Builds what is needed, maps COM1 to a pseudo-terminal (never a real serial
# device) and runs the window on a virtual X display, where it grabs its own
# window and quits.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh
build=build/default
mode=window
case "${1:-}" in
  --series) mode=series; shift ;;
  --busy) mode=busy; shift ;;
esac
out=$(realpath -m "${1:-$build/talmir-$mode.png}")

if [[ $mode == series ]]; then
  build_default talmir_progress_picture
  program=("$build/tests/main/talmir_progress_picture" "$out")
elif [[ $mode == busy ]]; then
  build_default talmir_error_box_picture
  program=("$build/tests/main/talmir_error_box_picture" "$out")  # and the port's device, below
else
  build_default talmir
  program=(env TALMIR_SCREENSHOT="$out" "$build/Main/talmir")
fi
hold_pty
trap release_pty EXIT
[[ $mode != busy ]] || program+=("$pts")

TALMIR_PORTS="COM1=$pts" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" "${program[@]}"
echo "$out"
