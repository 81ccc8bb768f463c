#!/usr/bin/env bash
# Builds Talmir and prints the figures: the generator on a paced
# pseudo-terminal, then the window's start-up time and memory.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target talmir_bench_generator talmir_bench_wake_floor >/dev/null
# The benchmark maps its own pseudo-terminal; an empty map keeps every real
# device out of reach.
TALMIR_PORTS= build/default/bench/generator/talmir_bench_generator
echo
build/default/bench/generator/talmir_bench_wake_floor
echo
tools/measure-startup.sh "${1:-20}"
