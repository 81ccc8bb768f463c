#!/usr/bin/env bash
# Fails when a text of the window has no finished English translation: lupdate
# brings a copy of the .ts up to date with the window's sources, and no
# message of the copy may be left unfinished.
#   check_translation.sh LUPDATE TS_FILE SOURCE_FOLDER INCLUDE_ROOT
set -euo pipefail
lupdate=$1 ts=$2 sources=$3 includes=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$ts" "$work/talmir_en.ts"
"$lupdate" -silent -I "$includes" -source-language ru_RU -locations none -no-obsolete "$sources" -ts "$work/talmir_en.ts"
if grep -B1 'type="unfinished"' "$work/talmir_en.ts"; then
  echo "The texts above have no English translation: build the target talmir_window_lupdate," \
    "then translate them in $ts" >&2
  exit 1
fi
echo "$(grep -c '<message>' "$work/talmir_en.ts") texts, each translated"
