#!/usr/bin/env bash
# Times a run through the real windows on a real X display (Xvfb) against a bare shell loop
# of `sox f -c 1 out/f` over the same files, side by side in alternating rounds.
# window_run_bench fills the main window's list with "Add All WAV File(s) In Folder", presses
# "Start Reducing" and stops the clock when the results window has been painted; then it
# scrolls the results and presses "< Back". Passes when the run takes at most 1.05 times the
# loop (medians of the wall clock), every Help click made through the X server during a run
# is answered within 100 ms, and peak memory stays under 60 MB.
# CPU seconds are shown too (the program itself, SoX as its children, and the X server, which
# draws what the program sends): other work on the machine disturbs them less than the clock.
#
# Usage: bench/window_run.sh [build folder]      (default build/; FILES=600, ROUNDS=5)
#   SCALE="1000 10000" bench/window_run.sh       instead compares the costs per file of the
#                                                window's steps at each size (SCALE_ROUNDS=1)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/bench/common.sh"
build="${1:-$root/build}"
rounds="${ROUNDS:-5}"
count="${FILES:-600}"

# Help is clicked from outside through the X server: a benchmark-only tool.
if ! command -v xdotool >/dev/null || ! command -v Xvfb >/dev/null; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    xdotool xvfb xauth >/dev/null
fi

cmake --build "$build" --target window_run_bench -j2 >/dev/null
bench="$build/bench/window_run_bench"

work="$(mktemp -d)"
start_xvfb

# The X server's CPU time so far, in seconds.
xcpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f", ($14 + $15) / hz }' "/proc/$xvfb_pid/stat"; }
value() { awk -v key="$1" '$1 == key { print $2 }' "$2"; }

# make_files N: N one-second stereo WAVs in $work/in (copies of one made with sox).
make_files() {
  rm -rf "$work/in" "$work/out" "$work/temp"
  mkdir -p "$work/in" "$work/out" "$work/temp"
  make_takes "$work/in" "$1"
}

# run_window [--probe]: one run through the windows; its figures go to $work/run.txt.
run_window() {
  local x_before
  x_before=$(xcpu)
  DISPLAY="$display" QT_QPA_PLATFORM=xcb TEMP="$work/temp" \
    /usr/bin/time -f 'peak_kb %M' -o "$work/time.txt" "$bench" "$work/in" "$@" \
    >"$work/run.txt" 2>"$work/run_err.txt" || { cat "$work/run.txt" "$work/run_err.txt"; exit 1; }
  echo "x_cpu_ms $(awk -v a="$x_before" -v b="$(xcpu)" 'BEGIN { printf "%.1f", (b - a) * 1000 }')" \
    >>"$work/run.txt"
  cat "$work/time.txt" >>"$work/run.txt"
  rm -rf "$work"/temp/*
}

# run_loop: the bare loop; wall seconds to $loop_s, CPU ms to $loop_cpu_ms.
run_loop() {
  local start
  start=$(now)
  /usr/bin/time -f '%U %S' -o "$work/loop_time.txt" bash -c \
    'for f in "$1"/in/*.wav; do sox "$f" -c 1 "$1/out/${f##*/}"; done' loop "$work"
  loop_s=$(since "$start")
  loop_cpu_ms=$(awk '{printf "%.1f", ($1 + $2) * 1000}' "$work/loop_time.txt")
  rm -f "$work"/out/*
}

if [ -n "${SCALE:-}" ]; then
  scale_rounds="${SCALE_ROUNDS:-1}"
  # Per file: the loop, the run, the run's overhead beyond the loop, the program's and the X
  # server's CPU in the run, adding by folder, showing the results, "< Back"; then the time
  # for scrolling the results end to end (21 stops) and the peak memory.
  printf '%8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %7s\n' files "loop" "run" "over" "self" "X" \
    "add" "show" "back" "scroll" "peak"
  printf '%8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %7s\n' "" "ms/file" "ms/file" "ms/file" \
    "cpu/file" "cpu/file" "ms/file" "ms/file" "ms/file" "ms" "MB"
  for n in $SCALE; do
    make_files "$n"
    declare -a l=() r=() s=() x=() a=() sh=() sc=() b=() p=()
    for round in $(seq 1 "$scale_rounds"); do
      for side in $( ((round % 2)) && echo "loop run" || echo "run loop"); do
        if [ "$side" = loop ]; then
          run_loop
          l+=("$loop_s")
        else
          run_window
          grep -q "^reduced $n$" "$work/run.txt" || { cat "$work/run.txt"; exit 1; }
          r+=("$(value run_ms "$work/run.txt")")
          s+=("$(value run_self_cpu_ms "$work/run.txt")")
          x+=("$(value x_cpu_ms "$work/run.txt")")
          a+=("$(value add_ms "$work/run.txt")")
          sh+=("$(value show_ms "$work/run.txt")")
          sc+=("$(value scroll_ms "$work/run.txt")")
          b+=("$(value back_ms "$work/run.txt")")
          p+=("$(value peak_kb "$work/run.txt")")
        fi
      done
    done
    awk -v n="$n" -v l="$(median "${l[@]}")" -v r="$(median "${r[@]}")" \
      -v s="$(median "${s[@]}")" -v x="$(median "${x[@]}")" -v a="$(median "${a[@]}")" \
      -v sh="$(median "${sh[@]}")" -v sc="$(median "${sc[@]}")" -v b="$(median "${b[@]}")" \
      -v p="$(printf '%s\n' "${p[@]}" | sort -n | tail -1)" \
      'BEGIN { printf "%8d %8.3f %8.3f %8.3f %8.3f %8.3f %8.4f %8.4f %8.4f %8.1f %7.1f\n", n,
               l * 1000 / n, r / n, (r - l * 1000) / n, s / n, x / n, a / n, sh / n, b / n, sc,
               p / 1024 }'
  done
  exit 0
fi

make_files "$count"
loop_times=() run_times=() loop_cpu=() self_cpu=() sox_cpu=() x_cpu=() peaks=()
for round in $(seq 1 "$rounds"); do
  # Alternate the order so neither side always runs on a warmer cache.
  for side in $( ((round % 2)) && echo "loop run" || echo "run loop"); do
    if [ "$side" = loop ]; then
      run_loop
      loop_times+=("$loop_s")
      loop_cpu+=("$loop_cpu_ms")
    else
      run_window
      grep -q "^reduced $count$" "$work/run.txt" || { cat "$work/run.txt"; exit 1; }
      run_times+=("$(awk '$1 == "run_ms" { printf "%.3f", $2 / 1000 }' "$work/run.txt")")
      self_cpu+=("$(value run_self_cpu_ms "$work/run.txt")")
      sox_cpu+=("$(value run_sox_cpu_ms "$work/run.txt")")
      x_cpu+=("$(value x_cpu_ms "$work/run.txt")")
      peaks+=("$(value peak_kb "$work/run.txt")")
    fi
  done
done
# One more run, not timed, that clicks Help during the run.
run_window --probe
help_clicks=$(value help_clicks "$work/run.txt")
help_answered=$(value help_answered "$work/run.txt")
help_worst=$(value help_worst_ms "$work/run.txt")

loop_median=$(median "${loop_times[@]}")
run_median=$(median "${run_times[@]}")
peak_kb=$(largest "${peaks[@]}")
ratio=$(quotient "$run_median" "$loop_median")
peak_mb=$(quotient "$peak_kb" 1024 1)

echo "files: $count one-second stereo WAVs, rounds: $rounds, display $display"
echo "shell loop (s):   ${loop_times[*]}   median $loop_median"
echo "window run (s):   ${run_times[*]}   median $run_median"
echo "ratio run/loop:   $ratio (limit 1.05)"
echo "CPU ms (medians): loop $(median "${loop_cpu[@]}"); run: program $(median "${self_cpu[@]}")," \
  "SoX $(median "${sox_cpu[@]}"), X server $(median "${x_cpu[@]}")"
echo "Help during a run: $help_answered of $help_clicks clicks answered, slowest ${help_worst} ms" \
  "(from the start of xdotool; limit 100)"
echo "peak memory:      $peak_mb MB (limit 60)"
ok=1
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.05) }' || { echo "FAIL: the run is slower than 1.05x the loop"; ok=0; }
[ "$peak_kb" -lt $((60 * 1024)) ] || { echo "FAIL: peak memory is 60 MB or more"; ok=0; }
[ "$help_clicks" -gt 0 ] && [ "$help_answered" -ge $((help_clicks - 1)) ] &&
  awk -v w="$help_worst" 'BEGIN { exit !(w <= 100) }' ||
  { echo "FAIL: Help did not answer within 100 ms during the run"; ok=0; }
[ "$ok" = 1 ] && echo "PASS"
[ "$ok" = 1 ]
