#!/usr/bin/env bash
# Builds Talmir and starts it. With no display to open the window on, the
# program's advice comes first, from its display check (a moment's build),
# and the build goes on, so that the program is ready when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
TALMIR_PRESETS=default tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target talmir_display_check >/dev/null
build/default/Main/talmir_display_check "$@" || true
cmake --build --preset default --target talmir
exec build/default/Main/talmir "$@"
