#!/usr/bin/env bash
# Start-up figures: time from exec to the first painted window, and peak
# memory, of talmir, of a bare Qt window of the same size and of a window
# with the same kinds of control as talmir's and nothing of the program
# behind them, over N runs each on one virtual X display.
#   tools/measure-startup.sh [N] [OTHER...]   (N: default 20)
# OTHER: further builds of the program (another checkout's build/default/
# Main/talmir, say, to hold a change against what came before), timed in the
# same alternation and named by their paths.
# Prints the median and the worst of each, talmir's ratio to the bare window
# (targets: at most 1.15 times the bare window, at most 28 MB peak), and the
# median of each phase of the start-up of each (see Main/startup_probe.h).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh
build=build/default
runs=${1:-20}
others=("${@:2}")

build_default talmir talmir_bench_bare_window talmir_bench_controls_window
hold_pty
out=$(mktemp -d)
trap 'release_pty; rm -rf "$out"' EXIT

# Each program prints "shown_ms=<ms> maxrss_kb=<kB>" and its phases when its
# window is first painted, then quits (see Main/startup_probe.h). Runs
# alternate, so that all of them meet the same machine load; the figures of
# the n-th program go to the file n. Each starts 0.3 s after the one before
# it ended, as a user's start meets a settled desktop: started at once, the
# bare window's application took 43 ms here instead of 21, the machine and
# the display server still busy with the end of the last program.
TALMIR_PORTS="COM1=$pts" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  bash -c '
    out=$1 runs=$2; shift 2
    for prog in "$@"; do TALMIR_PROBE_T0=0 "$prog" >/dev/null; done  # warm the caches
    for _ in $(seq "$runs"); do
      n=0
      for prog in "$@"; do n=$((n + 1)); sleep 0.3; TALMIR_PROBE_T0=$(date +%s%N) "$prog" >>"$out/$n"; done
    done' _ "$out" "$runs" "$build/bench/window/talmir_bench_bare_window" \
  "$build/bench/window/talmir_bench_controls_window" "$build/Main/talmir" "${others[@]}"

median() {  # numbers, one a line -> their median
  sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
field() {  # file name, field of the "shown_ms=" lines -> its values, one a line
  grep '^shown_ms=' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"
}
summary() {  # file name -> "median worst peakMB"
  printf '%s %s %s\n' "$(field "$1" shown_ms | median)" "$(field "$1" shown_ms | sort -n | tail -1)" \
    "$(field "$1" maxrss_kb | sort -n | tail -1 | awk '{ printf "%.1f", $1 / 1024 }')"
}
phases() {  # file name -> " name=median ..." in the order of the phases
  local name
  for name in $(grep -m1 '^phases_ms ' "$1" | tr ' ' '\n' | sed -n 's/=.*//p'); do
    printf ' %s=%s' "$name" "$(grep '^phases_ms ' "$1" | tr ' ' '\n' | sed -n "s/^$name=//p" | median)"
  done
}

labels=(bare controls talmir "${others[@]}")
medians=()
for n in "${!labels[@]}"; do
  read -r med worst mb < <(summary "$out/$((n + 1))")
  medians+=("$med")
  printf '%-8s runs=%d shown_median_ms=%s shown_worst_ms=%s peak_rss_mb=%s\n' "${labels[n]}" "$runs" "$med" "$worst" "$mb"
done
for n in "${!labels[@]}"; do
  ((n >= 2)) || continue
  awk -v b="${medians[0]}" -v m="${medians[n]}" -v l="${labels[n]}" 'BEGIN { printf "ratio %s / bare (median) = %.2f\n", l, m / b }'
done
for n in "${!labels[@]}"; do
  printf '%-8s phases_median_ms%s\n' "${labels[n]}" "$(phases "$out/$((n + 1))")"
done
