#!/bin/sh
# Makes the virtual machine's 32-bit Wine prefixes once per machine and prints the disk that
# holds them: an overlay on the image of tools/vm-image.sh, with the prepared prefix in
# /root/wineprefix and the new one of the window's layout test beside it.
#   tools/vm-prefix.sh
# The prefix is prepared by this clone's tools/wine-prefix.sh, run inside the machine, so it
# gets what the host's prefix gets (Wine's fonts, unmanaged windows). The new prefix, as
# wineboot makes it, is made by the layout test's own function, here once rather than in
# every run of the tests (minutes in the emulated machine), as the host keeps its own in the
# build folder. The overlay is keyed by a hash of the image and of the two files that make the
# prefixes, and made again when any of them changes (about 100 s on a quiet machine).
set -e
here=$(cd "$(dirname "$0")" && pwd)
clone=$(dirname "$here")
image=$("$here/vm-image.sh")
key=$({ basename "$image"; cat "$here/wine-prefix.sh" "$clone/tests/e2e/layout_test.py"; } |
      sha256sum | cut -c1-16)
disk=$image/prefix-$key.qcow2
if [ -f "$disk" ]; then echo "$disk"; exit 0; fi
exec 9>"$image/prefix-$key.lock"
flock 9
if [ -f "$disk" ]; then echo "$disk"; exit 0; fi

started=$(date +%s)
echo "vm-prefix: making the 32-bit Wine prefixes in the virtual machine" >&2
new=$image/prefix-$key.new.qcow2
trap 'rm -f "$new"' EXIT
qemu-img create -q -f qcow2 -F raw -b "$image/root.img" "$new"
new_prefix="import sys; sys.path[:0] = ['tests', 'tests/e2e']; import layout_test, win32_vm_test
layout_test.make_default_prefix(win32_vm_test.DEFAULT_PREFIX)"
"$here/vm-run.sh" --disk "$new" --keep xvfb-run -a sh -c \
  "sh tools/wine-prefix.sh /root/wineprefix &&
   echo 'vm-prefix: the prepared prefix is made; now a new one, as wineboot makes it' &&
   python3 -B -c \"$new_prefix\"" >&2
mv "$new" "$disk"
# Overlays made by earlier versions of those files: a machine still running from one keeps
# its open file.
for old in "$image"/prefix-*; do
  case $old in "$disk"|"$image/prefix-$key".*) continue ;; esac
  rm -f "$old"
done
echo "vm-prefix: made in $(( $(date +%s) - started )) s" >&2
echo "$disk"
