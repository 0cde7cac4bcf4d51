#!/bin/sh
# Makes the virtual machine that runs the 32-bit Windows programs, once per machine, and
# prints the folder that holds it: a Debian root file system with 32-bit Wine, the kernel and
# its initial RAM disk.
#   tools/vm-image.sh
# This machine's kernel runs no 32-bit code; Debian's own kernel in qemu does (IA32
# emulation). The image is kept outside the clone, in a cache folder keyed by a hash of this
# script, so every clone on the machine reuses it; a change to the script makes a new one, and
# clones on other versions keep theirs until none has used it for a week.
# From scratch it takes 6-13 minutes and about 3 GB, nearly all of it downloading and
# unpacking packages. The steps' output goes to standard error as they go, a line or more a
# minute, so that a caller can tell a slow build from a stuck one (tools/until-silent.py).
set -e
here=$(cd "$(dirname "$0")" && pwd)
cache=${VORKANTH_VM_CACHE:-/var/cache/vorkanth-vm}
key=$(sha256sum "$here/vm-image.sh" | cut -c1-16)
image=$cache/$key
# Each use renews the image's time: the clean-up below goes by it.
in_use() {
  [ -f "$image/ready" ] || return 1
  touch "$image/ready" 2>/dev/null || true
  echo "$image"
}
if in_use; then exit 0; fi
mkdir -p "$cache"
exec 9>"$cache/$key.lock"
flock 9
if in_use; then exit 0; fi

# The mirror this machine's own packages come from, read from its apt sources each time.
mirror=$(
  { cat /etc/apt/sources.list 2>/dev/null | awk '$1 == "deb" && $3 == "bookworm" { print $2 }'
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] || continue
      # deb822 stanzas: the first URI of a stanza whose suites include plain bookworm.
      awk 'BEGIN { RS = ""; FS = "\n" }
           { uri = ""; suite = 0
             for (i = 1; i <= NF; i++) {
               if ($i ~ /^URIs:/) { split($i, u, /[ \t]+/); uri = u[2] }
               if ($i ~ /^Suites:/ && $i ~ /[ \t]bookworm([ \t]|$)/) suite = 1
             }
             if (suite && uri != "") print uri }' "$file"
    done; } | sed -n 1p)
if [ -z "$mirror" ]; then
  echo "vm-image: no Debian bookworm mirror in this machine's apt sources" >&2
  exit 1
fi
echo "vm-image: building the virtual machine's image from $mirror (6-13 minutes)" >&2

started=$(date +%s)
work=$cache/$key.build
root=$work/root
# Never across into a file system still mounted in the root: /dev there is this machine's own.
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  umount "$root/sys" 2>/dev/null || true
  umount "$root/dev" 2>/dev/null || true
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
rm -rf --one-file-system "$work"
mkdir -p "$work"

debootstrap --variant=minbase --arch=amd64 bookworm "$root" "$mirror" >&2
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
echo "deb $mirror bookworm main" >"$root/etc/apt/sources.list"
echo "deb $mirror bookworm-updates main" >>"$root/etc/apt/sources.list"
# Debian's kernel and its initial RAM disk (with the disk and 9p drivers), 32-bit Wine beside
# the 64-bit one, a virtual X display and what the end-to-end tests drive the window with.
# One -q: apt names each package it fetches, where -qq would be silent for minutes.
packages="kmod initramfs-tools zstd
  wine wine32:i386 wine64 fonts-wine xvfb xauth xdotool imagemagick
  python3 python3-xlib procps"
# The kernel comes last, on its own: installed beside initramfs-tools, its initial RAM disk
# would be made twice (by the kernel's hook, then by the trigger initramfs-tools sets when it
# is first set up), a minute or more each. zstd packs it several times as fast as gzip.
chroot "$root" sh -c "
  set -e
  dpkg --add-architecture i386
  apt-get update -q
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q --no-install-recommends $(echo $packages)
  apt-get install -y -q --no-install-recommends linux-image-amd64
  apt-get clean
  rm -rf /var/lib/apt/lists/*
" >&2
umount "$root/proc" "$root/sys" "$root/dev"

# The first process of the machine: mounts what a job needs, the shared folder at the path
# the kernel's command line names, and hands over to the job's script in that folder. The
# steps of a job live in the clone (tools/vm-guest.sh), so changing them needs no new image.
cat >"$root/sbin/vorkanth-init" <<'EOF'
#!/bin/sh
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
# The initial RAM disk has mounted some of these already.
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mountpoint -q /dev/pts || mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
for word in $(cat /proc/cmdline); do
  case $word in
    vorkanth.share=*) share=${word#vorkanth.share=} ;;
    vorkanth.job=*) job=${word#vorkanth.job=} ;;
  esac
done
modprobe 9pnet_virtio
modprobe 9p
mkdir -p "$share"
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose share "$share" \
   && [ -f "$job" ]; then
  sh "$share/tools/vm-guest.sh" "$job"
else
  echo "vorkanth-init: no shared folder $share or no job $job" >&2
fi
sync
echo o >/proc/sysrq-trigger
sleep 60
EOF
chmod 755 "$root/sbin/vorkanth-init"
echo vorkanth-vm >"$root/etc/hostname"

# The file system as one raw image, made from the folder without mounting anything.
mkdir -p "$work/out"
cp "$root"/boot/vmlinuz-* "$work/out/vmlinuz"
cp "$root"/boot/initrd.img-* "$work/out/initrd.img"
truncate -s 8G "$work/out/root.img"
mkfs.ext4 -q -L vorkanth-root -d "$root" "$work/out/root.img"
rm -rf "$image"
mv "$work/out" "$image"
# Images of other versions of this script serve clones on those versions: each goes when none
# has used it for a week (a machine still running from it keeps its open files), as does a
# build left unfinished as long. Under its version's lock, taken without waiting, so no build
# in progress is removed; the lock files stay, for whoever may be waiting on one.
week=$((7 * 24 * 60))
for old in "$cache"/*; do
  [ -d "$old" ] || continue
  case $old in "$image"|"$image".*) continue ;; esac
  ( flock -n 8 || exit 0
    stamp=$old/ready
    [ -f "$stamp" ] || stamp=$old
    if [ -n "$(find "$stamp" -maxdepth 0 -mmin +$week)" ]; then
      rm -rf --one-file-system "$old"
    fi ) 8>"${old%.build}.lock" || echo "vm-image: could not remove $old" >&2
done
echo "built in $(( $(date +%s) - started )) s from $mirror" >"$image/ready"
echo "vm-image: built in $(( $(date +%s) - started )) s" >&2
echo "$image"
