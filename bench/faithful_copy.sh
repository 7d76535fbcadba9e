#!/usr/bin/env bash
# One 10-minute 24-bit stereo file: quenlyte-cli (look, SoX, copy written, saved and synced to
# disk) against plain `sox SRC -c 1 DST`, and against the same sox followed by a sync of its
# copy (what "saved means on disk" costs on its own), in alternating rounds; medians of the
# wall clock, and the largest resident memory. The faithful copy's own steps, one after the
# other (plan with its look at every sample, SoX, copy finished), are shown for each round.
# Goal: quenlyte-cli at most 1.10 times plain sox.
# Usage: bench/faithful_copy.sh [BUILD_DIR]   (ROUNDS=7)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/common.sh"
build="${1:-$here/../build}"
rounds="${ROUNDS:-7}"
cmake --build "$build" -j2 --target faithful_copy_bench quenlyte-cli >/dev/null
cli="$build/src/cli/quenlyte-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/temp"
sox -n -r 48000 -b 24 -c 2 "$work/long.wav" synth 600 sine 440 pinknoise
cat "$work/long.wav" >/dev/null  # in the page cache, as for all
sync

plain=() synced=() cli_times=() plain_rss=() cli_rss=()
for round in $(seq 1 "$rounds"); do
  sides="plain synced cli"
  [ $((round % 2)) = 0 ] && sides="cli synced plain"
  for side in $sides; do
    rm -rf "$work/plain.wav" "$work/out"
    mkdir "$work/out"
    sync
    start="$(now)"
    case "$side" in
      plain)
        /usr/bin/time -f %M -o "$work/rss" sox "$work/long.wav" -c 1 "$work/plain.wav"
        plain+=("$(since "$start")")
        plain_rss+=("$(cat "$work/rss")") ;;
      synced)
        sox "$work/long.wav" -c 1 "$work/plain.wav" && sync -f "$work/plain.wav"
        synced+=("$(since "$start")") ;;
      cli)
        TEMP="$work/temp" /usr/bin/time -f %M -o "$work/rss" \
          "$cli" -q -o "$work/out" "$work/long.wav" >/dev/null
        cli_times+=("$(since "$start")")
        cli_rss+=("$(cat "$work/rss")") ;;
    esac
  done
  rm -f "$work/copy.wav"
  "$build/bench/faithful_copy_bench" "$work/long.wav" "$work/copy.wav"
done
p="$(median "${plain[@]}")"
s="$(median "${synced[@]}")"
c="$(median "${cli_times[@]}")"
echo "plain sox (s):     ${plain[*]}   median $p (largest RSS $(largest "${plain_rss[@]}") KB)"
echo "sox, then sync (s): ${synced[*]}   median $s"
echo "quenlyte-cli (s):  ${cli_times[*]}   median $c (largest RSS $(largest "${cli_rss[@]}") KB)"
echo "quenlyte-cli / plain sox:      $(quotient "$c" "$p") (goal at most 1.10)"
echo "quenlyte-cli / sox, then sync: $(quotient "$c" "$s")"
awk -v r="$(quotient "$c" "$p")" 'BEGIN { exit !(r <= 1.10) }' || { echo "FAIL: slower than 1.10 times plain sox"; exit 1; }
