#!/usr/bin/env bash
# Builds Talmir and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
TALMIR_PRESETS=default tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target talmir
exec build/default/Main/talmir "$@"
