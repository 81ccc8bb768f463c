#!/usr/bin/env bash
# Builds Talmir four ways (plain, ASan+UBSan, TSan, and talmir-cli.exe for
# Windows, whose tests run under wine through tools/wine-safe.sh) and runs
# every test of each.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
# CI builds with -Werror; a developer's build only warns.
export TALMIR_WERROR="${CI:+ON}"
export TALMIR_WERROR="${TALMIR_WERROR:-OFF}"

for preset in ${TALMIR_PRESETS:-default asan tsan windows}; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
