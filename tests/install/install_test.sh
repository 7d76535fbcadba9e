#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the files, validates the desktop entry
# and the metainfo, and starts the installed programs from the prefix.
# Usage: install_test.sh BUILD_FOLDER INSTALLED_SAMPLES_DRIVER
set -euo pipefail
build="$1"
driver="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null

app_id=com.example.quenlyte.Quenlyte
for program in quenlyte quenlyte-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
samples=("$prefix"/share/quenlyte/Samples/*.wav)
[ "${#samples[@]}" -eq 6 ] || fail "expected 6 sample files, found ${#samples[@]}"
for sample in "${samples[@]}"; do
  mode="$(stat -c %a "$sample")"
  [ "$mode" = 444 ] || fail "$sample has mode $mode, not read-only 444"
done
man="$prefix/share/man/man1"
zcat "$man/quenlyte-cli.1.gz" 2>/dev/null | grep -q 'replace.*originals' ||
  fail "the manual page of quenlyte-cli is missing or lacks the options"
zcat "$man/quenlyte.1.gz" 2>/dev/null | grep -q 'FOLDER' ||
  fail "the manual page of quenlyte is missing or lacks the usage"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no SVG icon"
for size in 16 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  # A PNG's width and height are the big-endian numbers at bytes 16 and 20.
  dimensions="$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null |
                awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}')"
  [ "$dimensions" = "${size}x${size}" ] || fail "$png is '$dimensions', not ${size}x${size}"
done

desktop="$prefix/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'MimeType=audio/x-wav;audio/wav;' "$desktop" || fail "the desktop entry's MIME types"
grep -q '^Categories=.*Audio;' "$desktop" || fail "the desktop entry's category"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli validate"

# The installed programs start from the prefix; --help and --version need no display.
version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/quenlyte-cli" --version)"
[[ "$version" == "quenlyte-cli (Quenlyte) "* ]] || fail "quenlyte-cli --version said '$version'"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/quenlyte" --version |
  grep -q '^Quenlyte ' || fail "quenlyte --version"

# The installed quenlyte-cli reduces a real file: one of the installed examples.
mkdir -p "$prefix/work/temp" "$prefix/work/out"
sample="$prefix/share/quenlyte/Samples/stereo-tone-16bit-44k.wav"
TEMP="$prefix/work/temp" XDG_CACHE_HOME="$prefix/work/cache" \
  "$prefix/bin/quenlyte-cli" -o "$prefix/work/out" "$sample" >"$prefix/work/lines.txt" ||
  fail "the installed quenlyte-cli failed: $(cat "$prefix/work/lines.txt")"
copy="$prefix/work/out/stereo-tone-16bit-44k-reduced.wav"
[ "$(soxi -c "$copy" 2>/dev/null)" = 1 ] || fail "the installed quenlyte-cli wrote no one-channel copy"
[ "$(soxi -s "$copy" 2>/dev/null)" = "$(soxi -s "$sample")" ] || fail "the copy lacks samples"
grep -q "^reduced	$sample	" "$prefix/work/lines.txt" || fail "no 'reduced' line"

# The examples of an installed program are its own, in share/quenlyte/Samples, even when the
# settings hold the record of an earlier start from the build folder (whose files exist).
export XDG_CONFIG_HOME="$prefix/work/config" QT_QPA_PLATFORM=offscreen
built_samples="$build/src/Samples"
"$driver" record "$build/src"
grep -q "^recorded: $built_samples/" <("$driver" show) || fail "no record of the build folder made"
cp "$driver" "$prefix/bin/installed_samples_driver"
"$prefix/bin/installed_samples_driver" >"$prefix/work/driver.txt"
grep -q "^entry: $built_samples" "$prefix/work/driver.txt" && fail "the build folder's examples loaded"
[ "$(grep -c "^entry: $prefix/share/quenlyte/Samples/stereo-.*\.wav$" "$prefix/work/driver.txt")" = 6 ] ||
  fail "the installed examples did not load: $(cat "$prefix/work/driver.txt")"
# The installed window program itself takes its own record at start-up. (One start in a
# hundred first opens the home page, which fails here and leaves a box nobody answers before
# the record is taken: a second start rules that out.)
installed_record() { "$driver" show | grep -c "^recorded: $prefix/share/quenlyte/Samples/" || true; }
for attempt in 1 2 3; do
  "$driver" record "$build/src"
  "$prefix/bin/quenlyte" >/dev/null 2>&1 &
  program=$!
  for _ in $(seq 1 200); do
    [ "$(installed_record)" = 0 ] || break
    sleep 0.1
  done
  kill -TERM "$program" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  [ "$(installed_record)" = 6 ] && break
done
[ "$(installed_record)" = 6 ] ||
  fail "the installed quenlyte kept another record: $("$driver" show)"
# Without examples the button says so once, whatever the settings recorded.
rm -rf "$prefix/share/quenlyte/Samples"
"$driver" record "$build/src"
"$prefix/bin/installed_samples_driver" >"$prefix/work/driver.txt"
[ "$(cat "$prefix/work/driver.txt")" = "box: No example files were found." ] ||
  fail "without examples the button showed: $(cat "$prefix/work/driver.txt")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installed tree in order"
