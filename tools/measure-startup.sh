#!/usr/bin/env bash
# Start-up figures: time from exec to the first painted window, and peak
# memory, of talmir and of a bare Qt window of the same size, over N runs each
# on one virtual X display.  tools/measure-startup.sh [N]   (default 20)
# Prints the median and the worst of each, talmir's ratio to the bare window
# (targets: at most 1.15 times the bare window, at most 28 MB peak), and the
# median of each phase of the start-up of both (see Main/startup_probe.h).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh
build=build/default
runs=${1:-20}

build_default talmir talmir_bench_bare_window
hold_pty
out=$(mktemp -d)
trap 'release_pty; rm -rf "$out"' EXIT

# Each program prints "shown_ms=<ms> maxrss_kb=<kB>" and its phases when its
# window is first painted, then quits (see Main/startup_probe.h). Runs alternate, so that both
# meet the same machine load.
TALMIR_PORTS="COM1=$pts" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  bash -c '
    for prog in "$1" "$2"; do TALMIR_PROBE_T0=0 "$prog" >/dev/null; done  # warm the caches
    for _ in $(seq "$3"); do
      TALMIR_PROBE_T0=$(date +%s%N) "$1" >>"$4/bare"
      TALMIR_PROBE_T0=$(date +%s%N) "$2" >>"$4/talmir"
    done' _ "$build/bench/window/talmir_bench_bare_window" "$build/Main/talmir" "$runs" "$out"

summary() {  # file name -> "median worst peakMB"
  grep '^shown_ms=' "$1" | sed 's/[a-z_]*=//g' | sort -n | awk '
    { t[NR] = $1; if ($2 > m) m = $2 }
    END { med = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
          printf "%.1f %.1f %.1f\n", med, t[NR], m / 1024 }'
}
read -r bare_med bare_worst bare_mb < <(summary "$out/bare")
read -r main_med main_worst main_mb < <(summary "$out/talmir")
printf 'bare   runs=%d shown_median_ms=%s shown_worst_ms=%s peak_rss_mb=%s\n' "$runs" "$bare_med" "$bare_worst" "$bare_mb"
printf 'talmir runs=%d shown_median_ms=%s shown_worst_ms=%s peak_rss_mb=%s\n' "$runs" "$main_med" "$main_worst" "$main_mb"
awk -v b="$bare_med" -v m="$main_med" 'BEGIN { printf "ratio talmir/bare (median) = %.2f\n", m / b }'

median() {  # numbers, one a line -> their median
  sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
phases() {  # file name -> " name=median ..." in the order of the phases
  local name
  for name in $(grep -m1 '^phases_ms ' "$1" | tr ' ' '\n' | sed -n 's/=.*//p'); do
    printf ' %s=%s' "$name" "$(grep '^phases_ms ' "$1" | tr ' ' '\n' | sed -n "s/^$name=//p" | median)"
  done
}
printf 'bare   phases_median_ms%s\n' "$(phases "$out/bare")"
printf 'talmir phases_median_ms%s\n' "$(phases "$out/talmir")"
