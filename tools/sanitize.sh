#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/
# and runs the whole ctest suite there. Fails when a test fails or when any sanitizer report
# was written, also by a program a test started and whose exit status the test expected.
# Usage: tools/sanitize.sh [CTEST_ARGUMENTS...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-sanitize"
bash "$root/tools/setup.sh" checking

flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  # -O1 keeps the stacks readable and the build quicker than the normal -O2.
  CXX=clang++ cmake -S "$root" -B "$build" -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=Sanitize \
    "-DCMAKE_CXX_FLAGS_SANITIZE=-O1 -g $flags" \
    "-DCMAKE_EXE_LINKER_FLAGS_SANITIZE=$flags" "-DCMAKE_SHARED_LINKER_FLAGS_SANITIZE=$flags" \
    "${launcher[@]}"
fi
nice cmake --build "$build" -j "$(nproc)"

# Every report goes to a file of its own (log_path), so one in a child process is seen too.
logs="$build/sanitizer-reports"
rm -rf "$logs"
mkdir -p "$logs"
common="log_path=$logs/report:exitcode=86:print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="$common:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="$common"
export LSAN_OPTIONS="$common:suppressions=$root/tools/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

status=0
(cd "$build" && nice ctest --output-on-failure -j "$(nproc)" "$@") || status=$?
reports=("$logs"/report*)
if [ -e "${reports[0]}" ]; then
  echo "Sanitizer reports (${#reports[@]}):"
  for report in "${reports[@]}"; do echo "== $report"; cat "$report"; done
  status=1
fi
exit "$status"
