#!/usr/bin/env bash
# Times quenlyte-cli over many small files (0.05 s stereo WAVs) given through --files-from,
# against `xargs -P <jobs> sox` over the same list, in alternating rounds; medians of the wall
# clock are compared, with the time per file and quenlyte-cli's peak memory (GNU time).
# Goals: at most 1.05 times xargs, peak memory under 40 MB at 100,000 files, the time per
# file about the same at every size.
# Usage: bench/cli_small.sh [build folder]   (default: build/; SIZES="1000 10000" for a quick
#        run, SIZES="1000 100000" for the full measure; ROUNDS=3, JOBS=cores)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/bench/common.sh"
build="${1:-$root/build}"
rounds="${ROUNDS:-3}"
sizes="${SIZES:-1000 10000}"
jobs="${JOBS:-$(nproc)}"

cmake --build "$build" --target quenlyte-cli -j2 >/dev/null
cli="$build/src/cli/quenlyte-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/temp"
largest_size=$(printf '%s\n' $sizes | sort -n | tail -1)
mkdir -p "$work/in"
sox -n -r 44100 -b 16 -c 2 "$work/in/.one.wav" synth 0.05 sine 440 sine 660
# tee writes the file to every file named: thousands of copies a process.
seq -w 1 "$largest_size" | sed "s|.*|$work/in/s&.wav|" |
  xargs sh -c 'tee "$@" < "$0" > /dev/null' "$work/in/.one.wav"
rm -f "$work/in/.one.wav"
sync

ok=1
for size in $sizes; do
  (cd "$work/in" && ls | awk -v n="$size" 'NR <= n') > "$work/names"
  sed "s|^|$work/in/|" "$work/names" > "$work/list"
  xargs_times=(); cli_times=(); peaks=()
  for round in $(seq 1 "$rounds"); do
    for side in xargs cli; do
      [ $((round % 2)) = 0 ] && side=$([ "$side" = xargs ] && echo cli || echo xargs)
      rm -rf "$work/out"; mkdir "$work/out"; sync
      start=$(now)
      if [ "$side" = xargs ]; then
        # xargs starts sox itself, one file per command, no shell in between.
        (cd "$work/in" && xargs -P "$jobs" -I{} sox {} -c 1 ../out/{} < "$work/names")
        xargs_times+=("$(since "$start")")
      else
        TEMP="$work/temp" /usr/bin/time -v -o "$work/time.txt" \
          "$cli" -q -j "$jobs" -o "$work/out" --files-from "$work/list" >/dev/null
        cli_times+=("$(since "$start")")
        peaks+=("$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")")
      fi
    done
  done
  xm=$(median "${xargs_times[@]}"); cm=$(median "${cli_times[@]}")
  peak_kb=$(largest "${peaks[@]}")
  echo "files: $size of 0.05 s, rounds: $rounds, jobs: $jobs"
  echo "  xargs -P $jobs (s):  ${xargs_times[*]}   median $xm"
  echo "  quenlyte-cli (s): ${cli_times[*]}   median $cm"
  echo "  per file (ms):    xargs $(quotient "$xm" "$size" 6 | awk '{printf "%.3f", $1 * 1000}'), quenlyte-cli $(quotient "$cm" "$size" 6 | awk '{printf "%.3f", $1 * 1000}')"
  echo "  quenlyte-cli / xargs: $(quotient "$cm" "$xm") (goal at most 1.05)"
  echo "  peak memory: $(quotient "$peak_kb" 1024 1) MB (goal under 40 at 100,000 files)"
  awk -v r="$(quotient "$cm" "$xm")" 'BEGIN { exit !(r <= 1.05) }' || ok=0
done
[ "$ok" = 1 ] && echo "PASS" || echo "FAIL: slower than 1.05 times xargs"
[ "$ok" = 1 ]
