#!/usr/bin/env bash
# Times quenlyte-cli over 600 one-second stereo WAVs against two runs of the same sox
# commands (`sox f -c 1 out/f`): a bare sequential shell loop, and `xargs -P <cores>`.
# The three run side by side in rounds, each round in another order so no side always finds
# a warmer cache; the medians of the wall clock are compared. quenlyte-cli's peak memory is
# measured with GNU time (/usr/bin/time -v).
# Goals: at least 1.8 times faster than the loop (on 2 cores), at most 1.05 times the xargs
# run, peak memory under 30 MB. CPU seconds (user + system, children included) are shown too:
# other work on the machine disturbs them less than the wall clock, and the speed-up over
# the loop needs idle cores.
# Usage: bench/cli_run.sh [build folder]   (default: build/; ROUNDS=5, FILES=600, JOBS=cores)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/bench/common.sh"
build="${1:-$root/build}"
rounds="${ROUNDS:-5}"
count="${FILES:-600}"
cores="${JOBS:-$(nproc)}"

cmake --build "$build" --target quenlyte-cli -j2 >/dev/null
cli="$build/src/cli/quenlyte-cli"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out" "$work/temp"
make_takes "$work/in" "$count"

loop_times=()
xargs_times=()
cli_times=()
loop_cpu=()
xargs_cpu=()
cli_cpu=()
peaks=()
cpu() { awk -F': ' '/User time|System time/ {sum += $2} END {printf "%.3f", sum}' "$work/time.txt"; }
sides=(loop xargs cli)
for round in $(seq 1 "$rounds"); do
  # Rotate the order of the three sides from round to round.
  for k in 0 1 2; do
    side="${sides[$(((round + k) % 3))]}"
    rm -f "$work"/out/*
    sync
    start=$(now)
    case "$side" in
      loop)
        /usr/bin/time -v -o "$work/time.txt" bash -c \
          'for f in "$1"/in/*.wav; do sox "$f" -c 1 "$1/out/${f##*/}"; done' loop "$work"
        loop_times+=("$(since "$start")")
        loop_cpu+=("$(cpu)")
        ;;
      xargs)
        # xargs starts sox itself, one file per command, no shell in between.
        (cd "$work/in" && printf '%s\0' *.wav |
          /usr/bin/time -v -o "$work/time.txt" xargs -0 -P "$cores" -I{} sox {} -c 1 ../out/{})
        xargs_times+=("$(since "$start")")
        xargs_cpu+=("$(cpu)")
        ;;
      cli)
        TEMP="$work/temp" /usr/bin/time -v -o "$work/time.txt" \
          "$cli" -q -j "$cores" -o "$work/out" "$work/in" >"$work/cli.txt"
        cli_times+=("$(since "$start")")
        cli_cpu+=("$(cpu)")
        peaks+=("$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")")
        [ "$(grep -c '^reduced' "$work/cli.txt")" -eq "$count" ] || { cat "$work/cli.txt"; exit 1; }
        ;;
    esac
    [ "$(ls "$work/out" | wc -l)" -eq "$count" ] || { echo "$side wrote too few files"; exit 1; }
  done
done

loop_median=$(median "${loop_times[@]}")
xargs_median=$(median "${xargs_times[@]}")
cli_median=$(median "${cli_times[@]}")
peak_kb=$(largest "${peaks[@]}")
speedup=$(quotient "$loop_median" "$cli_median" 2)
versus_xargs=$(quotient "$cli_median" "$xargs_median")
peak_mb=$(quotient "$peak_kb" 1024 1)

echo "files: $count one-second stereo WAVs, rounds: $rounds, jobs: $cores (cores: $(nproc))"
echo "sequential loop (s):   ${loop_times[*]}   median $loop_median"
echo "xargs -P $cores (s):      ${xargs_times[*]}   median $xargs_median"
echo "quenlyte-cli (s):      ${cli_times[*]}   median $cli_median"
echo "loop / quenlyte-cli:   ${speedup}x faster (goal at least 1.8)"
echo "quenlyte-cli / xargs:  $versus_xargs (goal at most 1.05)"
echo "CPU seconds (medians): loop $(median "${loop_cpu[@]}"), xargs $(median "${xargs_cpu[@]}"), quenlyte-cli $(median "${cli_cpu[@]}")"
echo "peak memory:           $peak_mb MB (goal under 30)"
ok=1
awk -v s="$speedup" 'BEGIN { exit !(s >= 1.8) }' || { echo "FAIL: less than 1.8 times faster than the loop"; ok=0; }
awk -v r="$versus_xargs" 'BEGIN { exit !(r <= 1.05) }' || { echo "FAIL: slower than 1.05 times xargs"; ok=0; }
[ "$peak_kb" -lt $((30 * 1024)) ] || { echo "FAIL: peak memory is 30 MB or more"; ok=0; }
[ "$ok" = 1 ] && echo "PASS"
[ "$ok" = 1 ]
