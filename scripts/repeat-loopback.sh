#!/usr/bin/env bash
# Runs the loop-back tests (the virtual loop-back device and the private PulseAudio server) many
# times in a row on the CI build (build/ci, made by scripts/test.sh) and stops at the first
# failure: a check for timing-dependent faults, too long for every CI run.
# Usage: scripts/repeat-loopback.sh [COUNT (default 100)] [extra ctest arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/private-shm.sh" "$0" "$@"
build="$root/build/ci"
count=${1:-100}
shift || true
jobs=${QUON_JOBS:-2}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
servers="$build/audio-servers-repeat"
"$root/scripts/audio-servers-start.sh" "$servers"
trap '"$root/scripts/audio-servers-stop.sh" "$servers"' EXIT
. "$servers/env.sh"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 --repeat "until-fail:$count" \
  -R 'Loopback|Pulse' "$@"
