#!/usr/bin/env bash
# Builds Talmir four ways (plain, ASan+UBSan, TSan, and talmir.exe with
# talmir-cli.exe for Windows, whose tests run under wine through
# tools/wine-safe.sh) and runs every test of each. TALMIR_PRESETS names
# others, e.g. TALMIR_PRESETS="default asan tsan" leaves Windows out and with
# it the Qt build that tools/install-deps.sh would otherwise make.
set -euo pipefail
cd "$(dirname "$0")/.."
export TALMIR_PRESETS="${TALMIR_PRESETS:-default asan tsan windows-qt}"
tools/install-deps.sh
TALMIR_QT_WINDOWS=$(tools/qt-windows.sh path)
export TALMIR_QT_WINDOWS
# CI builds with -Werror; a developer's build only warns.
export TALMIR_WERROR="${CI:+ON}"
export TALMIR_WERROR="${TALMIR_WERROR:-OFF}"

for preset in $TALMIR_PRESETS; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
