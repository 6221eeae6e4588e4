#!/usr/bin/env bash
# Stops the servers audio-servers-start.sh started in STATE_DIR, by their process ids.
set -uo pipefail
state=${1:?usage: $0 STATE_DIR}
for pidfile in "$state"/*.pid; do
  [ -e "$pidfile" ] || continue
  pid=$(cat "$pidfile")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  fi
  rm -f "$pidfile"
done
rm -f "$state/env.sh"
exit 0
