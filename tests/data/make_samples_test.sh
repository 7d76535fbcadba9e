#!/usr/bin/env bash
# The example files' script makes a file again exactly when it is missing, its bytes changed
# since it was made, or its recipe changed, and leaves the others alone.
# Usage: make_samples_test.sh MAKE_SAMPLES_SCRIPT
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

folder="$work/Samples"
recipe() {  # recipe FREQUENCY: a.wav at that frequency, b.wav fixed
  printf 'a.wav\t-n\t-r\t8000\t-c\t2\t%%OUT%%\tsynth\t0.2\tsine\t%s\n' "$1" >"$work/recipe"
  printf 'b.wav\t-n\t-r\t8000\t-c\t2\t%%OUT%%\tsynth\t0.2\tsine\t300\n' >>"$work/recipe"
}
make_samples() {
  cmake -DSOX=sox -DRECIPE="$work/recipe" -DSTAMP="$work/stamp" -DFOLDER="$folder" \
        -P "$script" >"$work/made.txt"
}
made() { grep -c 'Making the example file' "$work/made.txt" || true; }
hash() { sha256sum "$folder/$1" | cut -d' ' -f1; }

recipe 440
make_samples
[ "$(made)" = 2 ] || fail "the first run made $(made) files, not 2"
[ "$(soxi -c "$folder/a.wav")" = 2 ] || fail "a.wav is not a stereo WAV"
a="$(hash a.wav)"
b="$(hash b.wav)"

make_samples
[ "$(made)" = 0 ] || fail "an unchanged folder had $(made) files made again"

printf 'saved over' >"$folder/a.wav"  # changed bytes
rm "$folder/b.wav"                    # missing
make_samples
[ "$(made)" = 2 ] || fail "a changed and a missing file gave $(made) files made, not 2"
[ "$(hash a.wav)" = "$a" ] || fail "a.wav was not made as before"
[ "$(hash b.wav)" = "$b" ] || fail "b.wav was not made as before"

recipe 880  # a new recipe for a.wav only
make_samples
[ "$(made)" = 1 ] && grep -q '/a.wav$' "$work/made.txt" || fail "a new recipe remade: $(cat "$work/made.txt")"
[ "$(hash a.wav)" != "$a" ] || fail "a.wav still holds the old recipe's sound"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "example files made as they should be"
