#!/usr/bin/env bash
# Runs one built preset's whole test suite with two busy processes per core
# beside it, as a loaded machine would run it, and prints ctest's verdict and
# the time it took. Build the preset first (cmake --preset P && cmake --build
# --preset P).   tools/test-loaded.sh [default|asan|tsan]
set -uo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
busy=()
trap '[ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null' EXIT
for _ in $(seq $((2 * $(nproc)))); do
  (while :; do :; done) &
  busy+=($!)
done
start=$(date +%s)
ctest --preset "$preset" 2>&1 | tail -n 12
status=${PIPESTATUS[0]}
echo "preset=$preset busy=${#busy[@]} status=$status seconds=$(($(date +%s) - start))"
exit "$status"
