#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer, with AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs one of them, or each in turn.
# Usage: tools/fuzz.sh TARGET|all [SECONDS] [LIBFUZZER_OPTIONS...]
#   TARGET is wav_layout, faithful_copy, copy_roundtrip or path_list; SECONDS defaults to 60.
# The seeds are fuzz/corpus/TARGET/; what a run learns goes to build-fuzz/corpus/TARGET/, and
# an input that breaks a property is written to build-fuzz/findings/ (add it to the seeds
# once fixed, with a test in tests/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
targets=(wav_layout faithful_copy copy_roundtrip path_list)
which="${1:-}"
seconds="${2:-60}"
shift $(($# < 2 ? $# : 2))
if [ -z "$which" ]; then
  echo "usage: $0 TARGET|all [SECONDS] [LIBFUZZER_OPTIONS...]  (targets: ${targets[*]})" >&2
  exit 2
fi
if [ "$which" = all ]; then run=("${targets[@]}"); else run=("$which"); fi

bash "$root/tools/setup.sh" checking
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  CXX=clang++ cmake -S "$root" -B "$build" -DQUENLYTE_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
fi
nice cmake --build "$build" -j "$(nproc)" --target "${run[@]/%/_fuzzer}"

# The targets write each input to a private folder on a memory file system.
shm=/dev/shm
if [ ! -w "$shm" ]; then shm="${TMPDIR:-/tmp}"; fi
QUENLYTE_FUZZ_SCRATCH="$(mktemp -d "$shm/quenlyte-fuzz.XXXXXX")"
export QUENLYTE_FUZZ_SCRATCH
trap 'rm -rf "$QUENLYTE_FUZZ_SCRATCH"' EXIT
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1"
status=0
for target in "${run[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/findings"
  echo "== $target, $seconds s"
  (cd "$build/findings" &&
     nice "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 "$@" "$corpus" "$root/fuzz/corpus/$target") ||
    status=1
done
exit "$status"
