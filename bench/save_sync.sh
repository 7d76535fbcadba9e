#!/usr/bin/env bash
# Times saving 600 one-second copies into a folder on the same file system: without any sync
# (as saves were placed before), with a sync of each copy and its folder entry, and with one
# syncfs at the end; alternating rounds, medians. The faster of the two synced ways is the
# one saves use (fs::DeferredSync). The dirty data of the copies is flushed before each
# timing, so each way starts from the same state.
# Usage: bench/save_sync.sh [build folder]   (default: build/; ROUNDS=5, FILES=600)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/bench/common.sh"
build="${1:-$root/build}"
rounds="${ROUNDS:-5}"
count="${FILES:-600}"

cmake --build "$build" --target save_sync_bench -j2 >/dev/null
bench="$build/bench/save_sync_bench"

work="$(mktemp -d "${TMPDIR:-/tmp}/save_sync.XXXXXX")"
trap 'rm -rf "$work"' EXIT
make_takes "$work/in" "$count"
mkdir -p "$work/copies"
sox "$work/in/take$(printf '%0*d' ${#count} 1).wav" -c 1 "$work/one.wav"
for f in "$work"/in/*.wav; do cp "$work/one.wav" "$work/copies/${f##*/}"; done
sync

declare -A times=([none]="" [each]="" [deferred]="")
for round in $(seq 1 "$rounds"); do
  order="none each deferred"
  ((round % 2)) || order="deferred each none"
  for how in $order; do
    rm -rf "$work/out" && mkdir "$work/out" && sync
    times[$how]+=" $("$bench" "$how" "$work/in" "$work/copies" "$work/out")"
  done
done
for how in none each deferred; do
  # shellcheck disable=SC2086
  echo "$how: median $(median ${times[$how]}) s  (rounds:${times[$how]})"
done
