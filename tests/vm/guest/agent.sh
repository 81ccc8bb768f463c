#!/bin/sh
# Runs the host's commands, one a line (base64 of a shell script), and
# answers each with its output and exit status between markers.
echo "@@ready"
while read -r line; do
  echo "$line" | base64 -d >/tmp/command
  sh /tmp/command >/tmp/output 2>&1
  status=$?
  echo "@@begin"
  cat /tmp/output
  echo "@@status $status"
done
