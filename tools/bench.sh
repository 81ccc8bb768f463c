#!/usr/bin/env bash
# Builds Talmir and prints the figures: what each family of serial device
# puts on the line against the read-out, the generator on a paced
# pseudo-terminal, the simulated 16550A and the simulated USB adapter (Stop
# and clicks), what a shallow USB adapter buffer would trade on model time,
# the machine's cost of a timed wake-up, what probing the ports costs, how
# far a break's length lies from the one asked for, what each key typed into
# the frequency dialog holds the window's thread, how long the program
# takes to end after a signal or the window manager's close with a box, the
# frequency dialog or a single frame's wait in the way, what `solve` costs
# on every chip, a pseudo-terminal port and under wine, what a search costs
# inside the program, natively and under wine, then the window's
# start-up phases, time and memory.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh
build_default bench_rates talmir_bench_generator talmir_bench_usb_depth talmir_bench_wake_floor talmir_bench_probe \
  talmir_bench_break talmir_bench_frequency_keys talmir_bench_close_time talmir_bench_solve talmir_bench_search
build/default/bench/rates/bench_rates
echo
# The benchmark maps its own pseudo-terminal; an empty map keeps every real
# device out of reach.
TALMIR_PORTS= build/default/bench/generator/talmir_bench_generator
echo
build/default/bench/generator/talmir_bench_usb_depth
echo
build/default/bench/generator/talmir_bench_wake_floor
echo
TALMIR_PORTS= build/default/bench/ports/talmir_bench_probe
echo
TALMIR_PORTS= build/default/bench/ports/talmir_bench_break
echo
TALMIR_PORTS= QT_QPA_PLATFORM=offscreen build/default/bench/window/talmir_bench_frequency_keys
echo
# Its own pseudo-terminals, its own display with openbox on it.
build/default/bench/window/talmir_bench_close_time
echo
# talmir-cli.exe runs only through wine-safe.sh, its COM1 a pseudo-terminal
# the benchmark opens; the prefix's wine processes end with the benchmark.
wine_args=()
if command -v wine >/dev/null && command -v x86_64-w64-mingw32-g++ >/dev/null; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target talmir-cli talmir_bench_search >/dev/null
  wine_args=(--wine tools/wine-safe.sh build/windows/cli/talmir-cli.exe build/wine-bench)
else
  echo "(wine or mingw-w64 missing: talmir-cli.exe under wine not measured)"
fi
status=0
TALMIR_PORTS= build/default/bench/solve/talmir_bench_solve build/default/cli/talmir-cli "${wine_args[@]}" || status=$?
echo
# A search inside the program, as the dialog's thread runs it; under wine too.
build/default/bench/search/talmir_bench_search || status=$?
if [ ${#wine_args[@]} -ne 0 ]; then
  echo "under wine:"
  tools/wine-safe.sh --prefix build/wine-bench build/windows/bench/search/talmir_bench_search.exe || status=$?
fi
[ ${#wine_args[@]} -eq 0 ] || tools/wine-safe.sh --end --prefix build/wine-bench
[ "$status" -eq 0 ]
echo
tools/measure-startup.sh "${1:-20}"
