#!/usr/bin/env bash
# Runs a window test program on a private X server (Xvfb) with a window manager (openbox), the
# way windows stack and take the focus on a user's desktop. Exits 77 (CTest: skipped), saying
# why, when either cannot start. Both are started by PID and stopped by PID however the test ends.
set -u
for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done
work=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The server writes its display number to descriptor 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "skipped: Xvfb did not start:"
  cat "$work/xvfb.log"
  exit 77
fi
export DISPLAY=":$(head -n1 "$work/display")"
# A window manager of its own: no session manager, settings and caches in the private folder.
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
  openbox --sm-disable >"$work/wm.log" 2>&1 &
wm=$!
export QT_QPA_PLATFORM=xcb
# No leak check at exit here: with the X platform's threads (its connection and D-Bus) the leak
# checker's own tracer crashed now and then, and the system's D-Bus library keeps a buffer to the
# end. The offscreen window tests check the program's leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
# The test program waits for the window manager itself (and skips, saying why, when none comes up).
"$@"
exit $?
