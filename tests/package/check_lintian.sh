#!/usr/bin/env bash
# Makes the Debian package of a built tree and runs lintian on it, pedantic
# tags included: any error or warning fails. Prints what lintian says.
#   check_lintian.sh CPACK LINTIAN BUILD_DIR
set -euo pipefail
cpack=$1 lintian=$2 build=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack did not make the package" >&2; exit 1; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one package, found: ${debs[*]}" >&2; exit 1; }

echo "== lintian --pedantic $(basename "${debs[0]}")"
status=0
"$lintian" --pedantic --display-experimental --fail-on error,warning "${debs[0]}" || status=$?
[ "$status" -eq 0 ] && echo "lintian ok" || echo "FAIL: lintian reports errors or warnings" >&2
exit "$status"
