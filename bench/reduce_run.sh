#!/usr/bin/env bash
# Times a whole reduction run over 200 one-second stereo WAVs against a bare shell loop of
# `sox f -c 1 out/f` over the same files, side by side in alternating rounds, and measures the
# program's peak memory with /usr/bin/time -v. Passes when the run takes at most 1.05 times the
# loop (medians of the wall clock) and its peak memory stays under 60 MB. CPU seconds (user +
# system, children included) are shown too: other work on the machine disturbs them less.
# Usage: bench/reduce_run.sh [build folder]   (default: build/; ROUNDS=5, FILES=200)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/bench/common.sh"
build="${1:-$root/build}"
rounds="${ROUNDS:-5}"
count="${FILES:-200}"

cmake --build "$build" --target reduce_run_bench -j2 >/dev/null
bench="$build/bench/reduce_run_bench"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out" "$work/temp"
make_takes "$work/in" "$count"

loop_times=()
run_times=()
loop_cpu=()
run_cpu=()
peaks=()
for round in $(seq 1 "$rounds"); do
  # Alternate the order so neither side always runs on a warmer cache.
  for side in $( ((round % 2)) && echo "loop run" || echo "run loop"); do
    if [ "$side" = loop ]; then
      start=$(now)
      /usr/bin/time -f '%U %S' -o "$work/loop_time.txt" bash -c \
        'for f in "$1"/in/*.wav; do sox "$f" -c 1 "$1/out/${f##*/}"; done' loop "$work"
      loop_times+=("$(since "$start")")
      loop_cpu+=("$(awk '{printf "%.3f", $1 + $2}' "$work/loop_time.txt")")
      rm -f "$work"/out/*
    else
      start=$(now)
      TEMP="$work/temp" /usr/bin/time -v -o "$work/time.txt" "$bench" "$work/in" >"$work/run.txt"
      run_times+=("$(since "$start")")
      peaks+=("$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")")
      run_cpu+=("$(awk -F': ' '/User time|System time/ {sum += $2} END {printf "%.3f", sum}' "$work/time.txt")")
      grep -q "reduced $count of $count" "$work/run.txt" || { cat "$work/run.txt"; exit 1; }
      rm -f "$work"/temp/quenlyte-*/*/rtanek*
    fi
  done
done

loop_median=$(median "${loop_times[@]}")
run_median=$(median "${run_times[@]}")
peak_kb=$(largest "${peaks[@]}")
ratio=$(quotient "$run_median" "$loop_median")
peak_mb=$(quotient "$peak_kb" 1024 1)

echo "files: $count one-second stereo WAVs, rounds: $rounds"
echo "shell loop (s):  ${loop_times[*]}   median $loop_median"
echo "program run (s): ${run_times[*]}   median $run_median"
echo "ratio run/loop:  $ratio (limit 1.05)"
echo "CPU seconds:     loop median $(median "${loop_cpu[@]}"), run median $(median "${run_cpu[@]}")"
echo "peak memory:     $peak_mb MB (limit 60)"
ok=1
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.05) }' || { echo "FAIL: the run is slower than 1.05x the loop"; ok=0; }
[ "$peak_kb" -lt $((60 * 1024)) ] || { echo "FAIL: peak memory is 60 MB or more"; ok=0; }
[ "$ok" = 1 ] && echo "PASS"
[ "$ok" = 1 ]
