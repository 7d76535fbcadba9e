#!/usr/bin/env bash
# What the work every file needs costs on its own, against `xargs -P <cores>` of plain sox,
# and how far quenlyte-cli is from it. Sides, in rounds, each round in another order:
#   xargs        sox f -c 1 out/f, no shell in between
#   bare         a runner with none of the program's bookkeeping: sox into a temporary
#                folder, the copy moved into place (bench/required_work_bench.cpp)
#   +look        and every source's samples read once (the program's own look)
#   +look+sync   and the output's file system synced once at the end
#   +look+wb+sync  and each saved copy sent on to the disk at once while the run goes on
#   quenlyte-cli the program (-q -j <cores> -o out in)
# Medians of the wall clock and of the CPU seconds (user + system, children included).
# Usage: bench/required_work.sh [build folder]
#        (ROUNDS=11, FILES=600, SECONDS_EACH=1, JOBS=cores; SIDES="xargs sync cli" runs only
#        those of: xargs bare look sync writeback cli; xargs must be one of them)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/bench/common.sh"
build="${1:-$root/build}"
rounds="${ROUNDS:-11}"
count="${FILES:-600}"
length="${SECONDS_EACH:-1}"
cores="${JOBS:-$(nproc)}"
cmake --build "$build" --target required_work_bench quenlyte-cli -j2 >/dev/null
bare="$build/bench/required_work_bench"
cli="$build/src/cli/quenlyte-cli"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out" "$work/temp"
sox -n -r 44100 -b 16 -c 2 "$work/one.wav" synth "$length" sine 440 sine 660
for i in $(seq -w 1 "$count"); do cp "$work/one.wav" "$work/in/take$i.wav"; done
rm -f "$work/one.wav"
sync

sides=(${SIDES:-xargs bare look sync writeback cli})
declare -A wall cpu
for round in $(seq 1 "$rounds"); do
  for k in "${!sides[@]}"; do
    side="${sides[$(((round + k) % ${#sides[@]}))]}"
    find "$work/out" "$work/temp" -mindepth 1 -delete
    sync
    timed=(/usr/bin/time -f "%U %S" -o "$work/time.txt")
    start="$(now)"
    case "$side" in
      xargs) (cd "$work/in" && printf '%s\0' *.wav |
                "${timed[@]}" xargs -0 -P "$cores" -I{} sox {} -c 1 ../out/{}) ;;
      bare) "${timed[@]}" "$bare" "$work/in" "$work/out" "$work/temp" "$cores" ;;
      look) "${timed[@]}" "$bare" "$work/in" "$work/out" "$work/temp" "$cores" look ;;
      sync) "${timed[@]}" "$bare" "$work/in" "$work/out" "$work/temp" "$cores" look sync ;;
      writeback) "${timed[@]}" "$bare" "$work/in" "$work/out" "$work/temp" "$cores" \
                   look writeback sync ;;
      cli) TEMP="$work/temp" "${timed[@]}" "$cli" -q -j "$cores" -o "$work/out" "$work/in" \
             >/dev/null ;;
    esac
    wall[$side]+="$(since "$start") "
    [ "$(ls "$work/out" | wc -l)" = "$count" ] || { echo "FAIL: $side made no $count copies"; exit 1; }
    cpu[$side]+="$(awk '{printf "%.2f", $1 + $2}' "$work/time.txt") "
  done
done

base="$(median ${wall[xargs]})"
echo "$count files of $length s, $cores jobs, $rounds rounds (medians)"
printf '%-14s %8s %10s %8s\n' side "wall s" "/ xargs" "CPU s"
for side in "${sides[@]}"; do
  label="$side"
  case "$side" in
    look) label="+look" ;; sync) label="+look+sync" ;; writeback) label="+look+wb+sync" ;;
    cli) label="quenlyte-cli" ;;
  esac
  m="$(median ${wall[$side]})"
  printf '%-14s %8s %10s %8s\n' "$label" "$m" "$(quotient "$m" "$base")" "$(median ${cpu[$side]})"
done
