#!/usr/bin/env bash
# Starts the private sound servers the tests labelled "audio" use, with no sound card:
# a PulseAudio daemon with one float null sink per test rate ("loop44100", "loop48000"; record
# from "<sink>.monitor"). Usage: audio-servers-start.sh STATE_DIR
# Writes STATE_DIR/env.sh (the variables that point the tests at the servers) and one .pid file
# per server; audio-servers-stop.sh STATE_DIR stops them. Fails when a server does not come up.
set -euo pipefail
state=${1:?usage: $0 STATE_DIR}
here=$(cd "$(dirname "$0")" && pwd)
"$here/audio-servers-stop.sh" "$state" 2>/dev/null || true
rm -rf "$state"
mkdir -p "$state/run" "$state/home"
chmod 700 "$state/run"

rates=(44100 48000)
modules=()
for rate in "${rates[@]}"; do
  modules+=(-L "module-null-sink sink_name=loop$rate format=float32le rate=$rate channels=2 norewinds=1")
done
modules+=(-L "module-native-protocol-unix auth-anonymous=1 socket=$state/run/native")

XDG_RUNTIME_DIR="$state/run" HOME="$state/home" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --realtime=no --high-priority=no --log-target=stderr "${modules[@]}" \
  </dev/null >"$state/pulseaudio.log" 2>&1 &
echo $! >"$state/pulseaudio.pid"

server="unix:$state/run/native"
for _ in $(seq 1 200); do
  if PULSE_SERVER="$server" pactl info >/dev/null 2>&1; then
    printf 'export PULSE_SERVER=%q\n' "$server" >"$state/env.sh"
    exit 0
  fi
  if ! kill -0 "$(cat "$state/pulseaudio.pid")" 2>/dev/null; then
    break
  fi
  sleep 0.05
done
echo "PulseAudio did not start; its log:" >&2
cat "$state/pulseaudio.log" >&2
"$here/audio-servers-stop.sh" "$state" || true
exit 1
