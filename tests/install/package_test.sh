#!/usr/bin/env bash
# Makes the Debian package with cpack, unpacks it into a scratch root and checks it there:
# the installed programs start and reduce an installed example, the desktop entry and the
# metainfo validate, every file lies under /usr, no maintainer script can leave files behind
# (so removing the package removes all it brought), the copyright file names the packages of
# the carried SoX, and lintian finds no error.
# Usage: package_test.sh BUILD_FOLDER
set -euo pipefail
build="$1"
if ! command -v dpkg-deb >/dev/null; then
  echo "SKIP: dpkg-deb is missing; the Debian package cannot be made here"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.txt" 2>&1 || {
  cat "$work/cpack.txt"
  echo "FAIL: cpack -G DEB"
  exit 1
}
debs=("$work"/out/quenlyte_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb made"; exit 1; }
deb="${debs[0]}"
echo "made $(basename "$deb")"

# Everything the package holds lies under /usr, so dpkg removes all of it with the package.
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/files.txt"
outside="$(grep -v -e '^\./$' -e '^\./usr/' "$work/files.txt" || true)"
[ -z "$outside" ] || fail "files outside /usr: $outside"
# No maintainer script (that could make files dpkg does not know of) and no conffile.
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm config conffiles; do
  [ ! -e "$work/control/$script" ] || fail "the package has a $script"
done
grep -q '^Depends: .*libqt6widgets6' "$work/control/control" ||
  fail "Depends lacks Qt: $(grep '^Depends' "$work/control/control")"

root="$work/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
app_id=com.example.quenlyte.Quenlyte

# The programs from the package; Qt comes from the system.
quiet=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
version="$("${quiet[@]}" "$usr/bin/quenlyte-cli" --version)"
[[ "$version" == "quenlyte-cli (Quenlyte) "* ]] || fail "quenlyte-cli --version said '$version'"
"${quiet[@]}" "$usr/bin/quenlyte" --help | grep -q '^Usage: quenlyte ' || fail "quenlyte --help"

sample="$usr/share/quenlyte/Samples/stereo-chord-24bit-48k.wav"
[ -f "$sample" ] || fail "no installed example $sample"
mkdir -p "$work/temp" "$work/copies"
TEMP="$work/temp" XDG_CACHE_HOME="$work/cache" \
  "$usr/bin/quenlyte-cli" -o "$work/copies" "$sample" >"$work/lines.txt" ||
  fail "the packaged quenlyte-cli failed: $(cat "$work/lines.txt")"
copy="$work/copies/stereo-chord-24bit-48k-reduced.wav"
[ "$(soxi -c "$copy" 2>/dev/null)" = 1 ] || fail "the packaged quenlyte-cli wrote no one-channel copy"
[ "$(soxi -s "$copy" 2>/dev/null)" = "$(soxi -s "$sample")" ] || fail "the copy lacks samples"

desktop-file-validate "$usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli validate"

# The copyright file: our licence, then each package the carried files come from.
copyright="$usr/share/doc/quenlyte/copyright"
grep -q 'GNU General Public License' "$copyright" || fail "the copyright file lacks the licence"
for package in sox libsox3 zlib1g; do
  grep -q "^Debian package $package (carried: " "$copyright" ||
    fail "the copyright file does not name $package"
done
[ -f "$usr/share/doc/quenlyte/changelog.gz" ] || fail "no changelog"

if command -v lintian >/dev/null; then
  lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" >"$work/lintian.txt" 2>&1 ||
    fail "lintian found errors: $(cat "$work/lintian.txt")"
  cat "$work/lintian.txt"
else
  echo "lintian is missing: not run"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package in order"
