#!/usr/bin/env bash
# Runs one Windows program under wine so that it cannot reach a serial device
# of this machine: wine maps COM1.. to /dev/ttyS0.. (COM33.. to ttyUSB, COM65..
# to ttyACM) by default, and a machine's serial port may be its console.
#
#   tools/wine-safe.sh --prefix DIR PROGRAM.exe [ARGS...]
#
# The program runs in a private mount namespace in which every host serial
# device and /dev/console is /dev/null (checked: device 1:3, or wine does not
# start), with the wine prefix DIR (made on first use). Its COM ports are only
# those TALMIR_WINE_COMS names, "com1=/dev/pts/5;com2=/dev/pts/7": the
# prefix's other COM links are removed and wine's port table lists every
# other COM number as no device. The program's exit status is the script's.
#
#   tools/wine-safe.sh --end --prefix DIR
#
# ends every wine process of the prefix DIR: its server, which a run leaves
# waiting for the next one, and the services it started, which outlive the
# server's own wait.
set -euo pipefail

fail() { echo "wine-safe: $*" >&2; exit 125; }

if [ "${1-}" = "--end" ]; then
  [ "${2-}" = "--prefix" ] && [ $# -eq 3 ] || fail "usage: $0 --end --prefix DIR"
  [ -d "$3" ] || exit 0
  WINEPREFIX=$(realpath "$3") wineserver -k 2>/dev/null || true
  # -k returns once the server is told; -w returns once it has gone.
  WINEPREFIX=$(realpath "$3") wineserver -w 2>/dev/null || true
  exit 0
fi

[ "${1-}" = "--prefix" ] && [ $# -ge 3 ] || fail "usage: $0 --prefix DIR PROGRAM [ARGS...]"
prefix=$2
shift 2

# The devices a COM name may reach. /dev/console goes too: it may be a serial line.
host_serial_devices() {
  local d
  for d in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA* /dev/console; do
    [ -e "$d" ] && echo "$d"
  done
  return 0
}

if [ "${TALMIR_WINE_SAFE_NS-}" != "$$" ]; then
  # Outside: start this script again in a namespace of its own. unshare
  # execs it in the same process, which the marker recognises.
  command -v unshare >/dev/null || fail "unshare is missing (util-linux)"
  if [ "$(id -u)" -eq 0 ]; then
    ns=(unshare --mount --propagation private)
  else
    ns=(unshare --user --map-root-user --mount --propagation private)
  fi
  export TALMIR_WINE_SAFE_NS=$$
  exec "${ns[@]}" "$BASH" "$0" --prefix "$prefix" "$@"
fi
unset TALMIR_WINE_SAFE_NS

while read -r dev; do
  mount --bind /dev/null "$dev" || fail "could not cover $dev"
done < <(host_serial_devices)
# Every such device, those that came meanwhile included, must be /dev/null now.
while read -r dev; do
  [ "$(stat -L -c '%t:%T' "$dev")" = "1:3" ] || fail "$dev is still a device of its own: wine not started"
done < <(host_serial_devices)

wine=$(command -v wine || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || fail "wine is not installed (tools/install-deps.sh)"

export WINEPREFIX
WINEPREFIX=$(realpath -m "$prefix")
export WINEDEBUG=-all
# No browser or .NET runtime: nothing here needs them, and their installers ask.
export WINEDLLOVERRIDES="mscoree,mshtml="

# The port table: the tests' ports, and no device for every other number
# wine knows (COM1..COM256), so that it has none left to give a device it
# finds itself.
port_table() {
  local item name path n
  declare -A given=()
  IFS=';' read -r -a items <<<"${TALMIR_WINE_COMS-}"
  for item in "${items[@]}"; do
    [ -n "$item" ] || continue
    name=${item%%=*}
    path=${item#*=}
    name=${name,,}
    [[ "$name" =~ ^com[1-9][0-9]{0,2}$ ]] && [ "${name#com}" -le 256 ] || fail "bad port in TALMIR_WINE_COMS: $item"
    [[ "$path" == /dev/pts/* ]] || fail "$name: only pseudo-terminals may be mapped ($path)"
    given[$name]=$path
  done
  for n in $(seq 1 256); do
    echo "com$n=${given[com$n]-}"
  done
}

# One start at a time makes the prefix and sets its ports.
exec 9>"$WINEPREFIX.lock"
flock 9
mkdir -p "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/.made" ]; then
  "$wine" wineboot --init >/dev/null 2>&1 9>&- || fail "wineboot failed in $WINEPREFIX"
  wineserver -w 2>/dev/null || true
  touch "$WINEPREFIX/.made"
fi
# A server that outlives the program spares the next run wine's start (a
# few seconds). It is started here, in this namespace: the server is what
# opens the devices for every program it serves. It holds none of the
# caller's descriptors, and its messages go to the prefix's log.
if wineserver -p 30 >>"$WINEPREFIX/wineserver.log" 2>&1 </dev/null 9>&-; then
  # A new server: the first program it serves starts the prefix's services,
  # which keep that program's output open for as long as they run, so that a
  # caller reading it to its end would wait for them. A program of this
  # script's own starts them, on the log.
  "$wine" reg query 'HKLM\Software\Wine' >>"$WINEPREFIX/wineserver.log" 2>&1 </dev/null 9>&- || true
fi
table=$(port_table)
if [ "$table" != "$(cat "$WINEPREFIX/.ports" 2>/dev/null)" ]; then
  {
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
    while IFS='=' read -r name path; do
      printf '"%s"="%s"\r\n' "${name^^}" "$path"
    done <<<"$table"
  } >"$WINEPREFIX/ports.reg"
  "$wine" regedit /S "$(realpath "$WINEPREFIX/ports.reg")" >/dev/null 2>&1 9>&- || fail "could not set wine's ports"
  echo "$table" >"$WINEPREFIX/.ports"
fi
# wine's own links go first; only the mapped ones come back.
rm -f "$WINEPREFIX"/dosdevices/com*
while IFS='=' read -r name path; do
  [ -n "$path" ] && ln -s "$path" "$WINEPREFIX/dosdevices/$name"
done <<<"$table"
flock -u 9
exec 9>&-

exec "$wine" "$@"
