#!/usr/bin/env bash
# Fuzzes every reader of outside data: builds the fuzz programs with clang (libFuzzer, address
# and undefined-behaviour sanitizers) in build/fuzz, seeds each from the files the replay tests
# build, and runs each for SECONDS (default 60). Prints the executions of each program and stops
# with a non-zero status when one found a crash (its input is kept in build/fuzz/findings) or
# left files in its temporary folder.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac
"$root/scripts/setup.sh"
if ! command -v clang++ >/dev/null; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends clang
fi

build="$root/build/fuzz"
jobs=${QUON_JOBS:-$(nproc)}
entries=(fuzz_wavefile fuzz_savfile fuzz_mdffile fuzz_lngfile fuzz_inifile)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target "${entries[@]}" test_fuzz_replay
bin="$build/bin"

# The seeds: the valid files the replay tests start from.
work="$build/runs"
rm -rf "$work"
mkdir -p "$work/seeds" "$build/findings"
QUON_FUZZ_SEEDS="$work/seeds" QUON_SOURCE_DIR="$root" "$bin/test_fuzz_replay" \
  --gtest_filter='*Mutated*' >"$work/seeds.log" 2>&1 ||
  { cat "$work/seeds.log" >&2; echo "the replay tests failed: no seeds" >&2; exit 1; }

status=0
summary=()
for entry in "${entries[@]}"; do
  corpus="$work/corpus/$entry"
  temporary="$work/tmp/$entry"
  mkdir -p "$corpus" "$temporary"
  echo "== $entry: $seconds s"
  set +e
  TMPDIR="$temporary" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin/$entry" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=4096 \
    -artifact_prefix="$build/findings/$entry-" "$corpus" "$work/seeds/$entry" >"$work/$entry.log" 2>&1
  result=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$entry.log" | tail -n 1)
  line="$entry: ${runs:-?} executions in $seconds s"
  if [ "$result" -ne 0 ]; then
    status=1
    line="$line, FINDING (status $result; see $work/$entry.log and $build/findings)"
    tail -n 40 "$work/$entry.log" >&2
  fi
  left=$(find "$temporary" -mindepth 1 -print | head -n 5)
  if [ -n "$left" ]; then
    status=1
    line="$line, left behind: $left"
  fi
  summary+=("$line")
done
echo
printf '%s\n' "${summary[@]}"
exit "$status"
