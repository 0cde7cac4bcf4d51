#!/bin/sh
# Makes the virtual machine's 32-bit Wine prefix once per machine and prints the disk that
# holds it: an overlay on the image of tools/vm-image.sh, with the prefix in /root/wineprefix.
#   tools/vm-prefix.sh
# The prefix is prepared by this clone's tools/wine-prefix.sh, run inside the machine, so it
# gets what the host's prefix gets (Wine's fonts, unmanaged windows); the overlay is keyed by
# a hash of that script and of the image, and made again when either changes (about 100 s).
set -e
here=$(cd "$(dirname "$0")" && pwd)
image=$("$here/vm-image.sh")
key=$({ basename "$image"; cat "$here/wine-prefix.sh"; } | sha256sum | cut -c1-16)
disk=$image/prefix-$key.qcow2
if [ -f "$disk" ]; then echo "$disk"; exit 0; fi
exec 9>"$image/prefix-$key.lock"
flock 9
if [ -f "$disk" ]; then echo "$disk"; exit 0; fi

started=$(date +%s)
echo "vm-prefix: preparing the 32-bit Wine prefix in the virtual machine" >&2
new=$image/prefix-$key.new.qcow2
trap 'rm -f "$new"' EXIT
qemu-img create -q -f qcow2 -F raw -b "$image/root.img" "$new"
"$here/vm-run.sh" --disk "$new" --keep \
  xvfb-run -a sh tools/wine-prefix.sh /root/wineprefix >&2
mv "$new" "$disk"
# Prefixes made by earlier versions of wine-prefix.sh: a machine still running from one
# keeps its open file.
for old in "$image"/prefix-*; do
  case $old in "$disk"|"$image/prefix-$key".*) continue ;; esac
  rm -f "$old"
done
echo "vm-prefix: prepared in $(( $(date +%s) - started )) s" >&2
echo "$disk"
