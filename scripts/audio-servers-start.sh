#!/usr/bin/env bash
# Starts the private sound servers the tests labelled "audio" use, with no sound card:
# a PulseAudio daemon with one float null sink per test rate ("loop44100", "loop48000"; record
# from "<sink>.monitor"), and one JACK server per test rate on the dummy back-end, whose ports
# loopback:playback_N come back as loopback:capture_N one period later (their names, one per rate
# in rate order, in QUON6_JACK_SERVERS). Usage: audio-servers-start.sh STATE_DIR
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

# Without shared memory the samples travel over the socket: PulseAudio 16 aborts on an assertion
# ("imported_size" in memblock.c) when memfd blocks of a client that went away are still in
# flight, seen once in a full test run; the loop stays bit-exact either way.
XDG_RUNTIME_DIR="$state/run" HOME="$state/home" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --realtime=no --high-priority=no --disable-shm=yes --log-target=stderr "${modules[@]}" \
  </dev/null >"$state/pulseaudio.log" 2>&1 &
echo $! >"$state/pulseaudio.pid"

# JACK server names are per user and machine: the state folder's checksum keeps parallel runs apart.
# --sync: each cycle waits for the clients, so a client slowed down by a loaded machine delays the
# (dummy) cycle instead of losing it, and the loop stays sample-exact. The dummy back-end reports an
# xrun whenever its thread (without real-time priority) wakes a period late, which the runs honour:
# with periods of 256 frames a machine at a load of 30 on 8 cores saw 16 a second, with 1024 none.
tag=$(printf '%s' "$(cd "$state" && pwd)" | cksum | cut -d' ' -f1)
jack_names=()
for rate in "${rates[@]}"; do
  name="quon$tag-$rate"
  JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime --sync -n "$name" -L 2 -d dummy -r "$rate" -p 1024 \
    </dev/null >"$state/jackd-$rate.log" 2>&1 &
  echo $! >"$state/jackd-$rate.pid"
  jack_names+=("$name")
done

# Waits until `probe` answers; fails with the server's log when its process ends or time is up.
wait_ready() {
  local what=$1 pidfile=$2 log=$3
  shift 3
  for _ in $(seq 1 200); do
    if "$@" >/dev/null 2>&1; then
      return 0
    fi
    kill -0 "$(cat "$pidfile")" 2>/dev/null || break
    sleep 0.05
  done
  echo "$what did not start; its log:" >&2
  cat "$log" >&2
  "$here/audio-servers-stop.sh" "$state" || true
  exit 1
}

server="unix:$state/run/native"
wait_ready PulseAudio "$state/pulseaudio.pid" "$state/pulseaudio.log" env PULSE_SERVER="$server" pactl info
for i in "${!rates[@]}"; do
  rate=${rates[$i]}
  wait_ready "JACK ($rate Hz)" "$state/jackd-$rate.pid" "$state/jackd-$rate.log" \
    env JACK_DEFAULT_SERVER="${jack_names[$i]}" jack_lsp
done
{
  printf 'export PULSE_SERVER=%q\n' "$server"
  printf 'export QUON6_JACK_SERVERS=%q\n' "$(IFS=,; echo "${jack_names[*]}")"
} >"$state/env.sh"
