#!/usr/bin/env bash
# Shared set-up for ./run and ./test: installs what is missing from Debian's packages,
# then configures and builds the project into build/. Quick when nothing changed.
set -euo pipefail

packages=(qt6-base-dev qt6-base-dev-tools libgl-dev sox libsox-fmt-all cmake g++ make
          libgtest-dev xvfb xauth fonts-liberation time mount util-linux
          librsvg2-bin help2man desktop-file-utils appstream)
# Only the tests use these: ACLs and extended attributes set on files a save replaces
# (setfacl, setfattr), and a real case-insensitive card image (mkfs.exfat, exFAT over FUSE).
test_packages=(acl attr exfatprogs exfat-fuse)
packages+=("${test_packages[@]}")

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

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$root/build" -j "$(nproc)"
