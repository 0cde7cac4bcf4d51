#!/bin/sh
# Builds the downloads from the release presets: the Windows programs as
# vorkanth-<version>-win32.zip and vorkanth-cli as vorkanth-cli_<version>_amd64.deb, each with
# its SHA-256, in build/release/.
set -e
cd "$(dirname "$0")"
tools/install-packages.sh

jobs=${JOBS:-$(nproc)}
out=$PWD/build/release
mkdir -p "$out"
for preset in win32 native; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
  echo "== package $preset"
  cpack --config "build/$preset/CPackConfig.cmake" -B "$out" >/dev/null
done
rm -rf "$out/_CPack_Packages"

version=$(sed -n 's/^project(Vorkanth VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
cd "$out"
for package in "vorkanth-$version-win32.zip" "vorkanth-cli_${version}_$(dpkg --print-architecture).deb"; do
  [ -f "$package" ] || { echo "release.sh: $package was not made" >&2; exit 1; }
  sha256sum -c "$package.sha256" >/dev/null
  echo "$out/$package"
  cat "$package.sha256"
done
