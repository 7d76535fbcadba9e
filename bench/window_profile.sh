#!/usr/bin/env bash
# Where the program's own time goes during a run through the real windows: records
# window_run_bench under Xvfb with perf (call graphs from the stack) and sorts the samples
# taken inside the run into the steps of a run. Each sample counts once, for the first step
# in the table that its call stack passes through.
# Usage: bench/window_profile.sh [build folder]   (default build/; FILES=600)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/bench/common.sh"
build="${1:-$root/build}"
count="${FILES:-600}"

if ! command -v perf >/dev/null || ! command -v Xvfb >/dev/null; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    linux-perf xvfb xauth >/dev/null
fi
cmake --build "$build" --target window_run_bench -j2 >/dev/null

work="$(mktemp -d)"
start_xvfb

mkdir -p "$work/temp"
make_takes "$work/in" "$count"

DISPLAY="$display" QT_QPA_PLATFORM=xcb TEMP="$work/temp" \
  perf record -q -e cpu-clock -c 250000 --call-graph dwarf,32000 -o "$work/perf.data" \
  "$build/bench/window_run_bench" "$work/in" >"$work/run.txt" 2>/dev/null
grep -E '^(files|run_ms|run_self_cpu_ms)' "$work/run.txt"

perf script -i "$work/perf.data" --comm window_run_benc 2>/dev/null | awk '
  BEGIN {
    n = split("QWidgetRepaintManager|paint and flush to the X server;" \
              "Process::Start|start SoX;" \
              "Process::WaitForEnd|wait for SoX;" \
              "processEvents|other event pumping;" \
              "PlanReduction|file checks (header, sizes);JudgeReduction|file checks (header, sizes);" \
              "FileSize|file checks (header, sizes);" \
              "ResultRecord|results rows;" \
              "PointerState|pointer;setCursor|pointer", rules, ";")
    for (i = 1; i <= n; i++) { split(rules[i], p, "|"); pattern[i] = p[1]; step[i] = p[2] }
  }
  /^[^\t]/ { stack = ""; period = $4; next }
  /^\t/ { stack = stack "\n" $0; next }
  /^$/ {
    if (stack ~ /ReduceList/) {
      total += period
      found = "other"
      for (i = 1; i <= n; i++) if (index(stack, pattern[i])) { found = step[i]; break }
      count[found] += period
    }
    stack = ""
  }
  END {
    printf "CPU time sampled inside the run: %.0f ms\n", total / 1e6
    for (s in count) printf "%6.1f%%  %s\n", 100 * count[s] / total, s | "sort -rn"
  }'
