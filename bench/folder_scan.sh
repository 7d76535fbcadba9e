#!/usr/bin/env bash
# Times "Add All WAV File(s) In Folder" (the folder scan into the list model) against
# `find DIR -iname '*.wav'` on the same tree of 5,000 folders and 50,000 files (a tenth of
# them .wav or .WAV), side by side in alternating rounds, and prints the ratio of the
# medians. Passes when the scan takes at most 1.2 times find's time.
# Usage: bench/folder_scan.sh [build folder]   (default: build/; ROUNDS=21)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
rounds="${ROUNDS:-21}"

cmake --build "$build" --target folder_scan_bench -j2 >/dev/null
bench="$build/bench/folder_scan_bench"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bench" make "$work/tree"
sync  # the new tree's write-back stays out of the timings
"$bench" time "$work/tree" "$rounds" | tee "$work/times.txt"

ratio=$(awk '/^ratio scan\/find:/ { print $3 }' "$work/times.txt")
echo "limit: 1.20"
if awk -v r="$ratio" 'BEGIN { exit !(r <= 1.2) }'; then
  echo "PASS"
else
  echo "FAIL: the scan takes more than 1.2 times find's time"
  exit 1
fi
