#!/bin/sh
# unplug.sh ARGS...: runs talmir-cli ARGS in the background, waits until the
# host has pulled the adapter (its tty leaves sysfs), then for the program.
# Prints its status, the guest's uptime when the tty went and when the
# program ended, and what the program wrote.
talmir-cli "$@" >/tmp/unplug.out 2>&1 &
pid=$!
polls=0
while [ -e /sys/class/tty/ttyUSB0 ]; do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "ended before the unplug: status $?"
    cat /tmp/unplug.out
    exit 1
  fi
  polls=$((polls + 1))
  if [ "$polls" -gt 6000 ]; then
    kill "$pid"
    echo "the adapter stayed"
    exit 1
  fi
  usleep 5000
done
gone=$(cut -d' ' -f1 /proc/uptime)
wait "$pid"
status=$?
ended=$(cut -d' ' -f1 /proc/uptime)
echo "status $status gone $gone ended $ended"
cat /tmp/unplug.out
