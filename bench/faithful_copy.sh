#!/usr/bin/env bash
# One 10-minute 24-bit stereo file: the faithful copy (plan, SoX, copy written) against plain
# `sox SRC -c 1 DST`, the median of five runs each, and the largest resident memory of each.
# Usage: bench/faithful_copy.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/common.sh"
build="${1:-$here/../build}"
cmake --build "$build" -j2 --target faithful_copy_bench >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sox -n -r 48000 -b 24 -c 2 "$work/long.wav" synth 600 sine 440 pinknoise
cat "$work/long.wav" >/dev/null  # in the page cache, as for both

plain=() faithful=() plain_rss=() faithful_rss=()
for _ in 1 2 3 4 5; do
  rm -f "$work/plain.wav" "$work/copy.wav"
  start="$(now)"
  /usr/bin/time -f %M -o "$work/rss" sox "$work/long.wav" -c 1 "$work/plain.wav"
  plain+=("$(since "$start")")
  plain_rss+=("$(cat "$work/rss")")
  start="$(now)"
  /usr/bin/time -f %M -o "$work/rss" "$build/bench/faithful_copy_bench" "$work/long.wav" \
    "$work/mix.raw" "$work/copy.wav" >"$work/steps"
  faithful+=("$(since "$start")")
  faithful_rss+=("$(cat "$work/rss")")
  cat "$work/steps"
done
p="$(median "${plain[@]}")"
f="$(median "${faithful[@]}")"
echo "plain sox: ${p} s (largest RSS $(largest "${plain_rss[@]}") KB)"
echo "faithful:  ${f} s (largest RSS $(largest "${faithful_rss[@]}") KB; the largest of the program and the sox it ran)"
echo "ratio:     $(quotient "$f" "$p")"
