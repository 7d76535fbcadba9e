#!/usr/bin/env bash
# Shared set-up of ./run and ./test: installs what is missing from Debian's packages, then
# configures and builds the project into build/. Quick when nothing changed.
# Usage: tools/setup.sh run       what ./run needs: the program alone (no tests)
#        tools/setup.sh test      what ./test needs: everything, tests and package included
#        tools/setup.sh checking  installs what ./test needs (the sanitizers and libFuzzer
#                                 included) without building: tools/sanitize.sh and
#                                 tools/fuzz.sh build into their own folders
set -euo pipefail
purpose="${1:-test}"

# To build and start the program (the data tools make its icons and manual pages).
run_packages=(qt6-base-dev qt6-base-dev-tools libgl-dev sox libsox-fmt-all cmake g++ make
              librsvg2-bin help2man gzip libsndfile1-dev pkg-config)
# To build and run every test, the package test included; ACLs and extended attributes
# set on files a save replaces (setfacl, setfattr), a real case-insensitive card image
# (mkfs.exfat, exFAT over FUSE); clang and libFuzzer for tools/sanitize.sh and tools/fuzz.sh.
test_packages=(libgtest-dev xvfb xauth fonts-liberation time mount util-linux
               desktop-file-utils appstream dpkg-dev file lintian
               acl attr exfatprogs exfat-fuse
               clang libclang-rt-14-dev libfuzzer-14-dev)

case "$purpose" in
  run) packages=("${run_packages[@]}") ;;
  test | checking) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 run|test|checking" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$purpose" = checking ]; then exit 0; fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
cache="$build/CMakeCache.txt"
if [ "$purpose" = run ]; then
  # A fresh build folder leaves the tests out; one that has them keeps them.
  if [ ! -f "$cache" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
  fi
  cmake --build "$build" --target quenlyte -j "$(nproc)"
else
  if [ ! -f "$cache" ] || ! grep -q '^BUILD_TESTING:BOOL=ON$' "$cache"; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
  fi
  cmake --build "$build" -j "$(nproc)"
fi
