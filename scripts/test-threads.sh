#!/usr/bin/env bash
# Builds the tests of the threaded parts with ThreadSanitizer under build/tsan/ and runs them: the
# notify hub, the wave-device layer, the plug-in host, the device plug-ins and the run driver.
# Any data race reported fails the run. More test programs are added to the list below
# (QUON_TSAN_TESTS adds to it from outside); arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/private-shm.sh" "$0" "$@"
"$root/scripts/setup.sh"
build="$root/build/tsan"
jobs=${QUON_JOBS:-$(nproc)}
programs=(test_notify test_audio_wave test_plugin_host test_mmelink test_mmelink_audio test_engine_run
          test_asiolink test_asiolink_audio test_dslink test_dslink_audio test_walink test_walink_audio
          test_device_runs_audio ${QUON_TSAN_TESTS:-})
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DQUON_WERROR=ON -DQUON_SANITIZE=thread -DQUON_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target "${programs[@]}" MmeLink AsioLink DsLink WaLink
export TSAN_OPTIONS="halt_on_error=1 abort_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan-suppressions.txt"
servers="$build/audio-servers"
"$root/scripts/audio-servers-start.sh" "$servers"
trap '"$root/scripts/audio-servers-stop.sh" "$servers"' EXIT
. "$servers/env.sh"
# Only the listed programs are built: the test lists of the others stand as *_NOT_BUILT, and the
# browser check of the reports and the desktop window test need programs that are not among them.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 -E '_NOT_BUILT|HtmlReportsInBrowser|WindowsInFrontOnADesktop' "$@"
