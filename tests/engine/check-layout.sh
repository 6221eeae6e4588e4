#!/usr/bin/env bash
# The engine's folders include each other in one direction: each may include itself and the
# folders before it in this order, never one after it (so nothing below the run driver includes it).
set -euo pipefail
engine="$1/engine"
order=(dsp files signals results views measurements measurements/swept-sine measurements/thd
       measurements/fr measurements/noise measurements/dr measurements/imd measurements/crosstalk
       measurements/swept-imd measurements/thd-tones measurements/impulse measurements/calibration
       slots host run)
status=0
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done
while IFS= read -r -d '' file; do
  rel=${file#"$engine"/}
  dir=${rel%/*}
  [ "$dir" = "$rel" ] && { echo "$rel: a source at the top of engine/"; status=1; continue; }
  [ -n "${rank[$dir]:-}" ] || { echo "$dir: a folder missing from the order"; status=1; continue; }
  while IFS= read -r inc; do
    idir=${inc%/*}
    if [ -z "${rank[$idir]:-}" ] || [ "${rank[$idir]}" -gt "${rank[$dir]}" ]; then
      echo "$rel includes engine/$inc"; status=1
    fi
  done < <(sed -n 's/^#include "engine\/\(.*\)".*/\1/p' "$file")
done < <(find "$engine" \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
exit $status
