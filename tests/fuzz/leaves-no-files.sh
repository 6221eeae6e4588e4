#!/usr/bin/env bash
# Runs a program with a fresh private temporary folder and fails when anything is left in it
# once the program has ended (for example a fuzz entry's work folder).
# Usage: leaves-no-files.sh PROGRAM [ARGUMENTS...]
set -u
# A build of only some test programs (scripts/test-threads.sh) may lack it: skipped, not failed.
if [ ! -x "$1" ]; then
  echo "skipped: $1 is not built" >&2
  exit 77
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
TMPDIR="$folder" "$@"
status=$?
if [ "$status" -ne 0 ]; then
  echo "the program failed with status $status" >&2
  exit "$status"
fi
left=$(find "$folder" -mindepth 1 -print)
if [ -n "$left" ]; then
  echo "left behind in the temporary folder:" >&2
  echo "$left" >&2
  exit 1
fi
echo "nothing left behind"
