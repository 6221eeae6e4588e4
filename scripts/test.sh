#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and the sanitizers, and runs
# every test. Extra arguments go to ctest (for example -L unit).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/private-shm.sh" "$0" "$@"
"$root/scripts/setup.sh"
build="$root/build/ci"
jobs=${QUON_JOBS:-$(nproc)}
# A compiler cache, where one is installed, speeds up repeated builds; CI builds without it.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Optimised, with debug information and with assertions on (no NDEBUG).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g" \
  -DQUON_WERROR=ON -DQUON_SANITIZE=ON "${launcher[@]}"
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Private sound servers for the tests labelled "audio", stopped however the tests end.
servers="$build/audio-servers"
"$root/scripts/audio-servers-start.sh" "$servers"
trap '"$root/scripts/audio-servers-stop.sh" "$servers"' EXIT
. "$servers/env.sh"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 "$@"
