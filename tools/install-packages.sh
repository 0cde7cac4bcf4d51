#!/bin/sh
# Installs what building, running and testing Vorkanth need on Debian, if anything is missing.
# Runs as root, or through sudo where that exists.
set -e
packages="
  cmake make g++ g++-multilib qemu-user
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  googletest libgtest-dev nlohmann-json3-dev
  wine wine64 fonts-wine xvfb xauth xdotool imagemagick
  python3 python3-xlib strace time gdu
  e2fsprogs exfatprogs exfat-fuse ntfs-3g
"
# The target volumes' tests: FAT32 images made by mkfs.vfat and written by mtools.
packages="$packages dosfstools mtools"
# Making the downloads and trying them as users would: release.sh, tests/packages_test.py.
packages="$packages lintian man-db file unzip bash-completion"
# The virtual machine that runs the 32-bit Windows build: tools/vm-image.sh, tools/vm-run.sh.
packages="$packages qemu-system-x86 qemu-utils debootstrap"
missing=""
for package in $packages; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing \
  >/dev/null
