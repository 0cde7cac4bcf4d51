#!/bin/sh
# Runs one command in the virtual machine that executes 32-bit code, with this clone shared at
# its own path, and passes on the command's exit code.
#   tools/vm-run.sh [--silence SECONDS] [--disk FILE [--keep]] COMMAND [ARGUMENT...]
# The command runs as root in the clone's folder, with its output on this terminal. The disk
# is the image of tools/vm-image.sh unless --disk names another (an overlay on it); it is
# opened with snapshot=on, so the run leaves it as it was and several runs can share it,
# unless --keep writes the run's changes into it. A machine that has written nothing for
# SECONDS is stopped, and the run fails (124); a slow one that still writes is not. The
# default, 15 minutes, leaves a wide margin over a job's longest silent step, making a Wine
# prefix: 200 s beside another build (load 4-6 on 2 cores).
set -e
here=$(cd "$(dirname "$0")" && pwd)
clone=$(dirname "$here")
silence=900
disk=""
keep=off
while :; do
  case $1 in
    --silence) silence=$2; shift 2 ;;
    --disk) disk=$2; shift 2 ;;
    --keep) keep=on; shift ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--silence SECONDS] [--disk FILE [--keep]] COMMAND..." >&2; exit 64; }
case $clone in
  *[!A-Za-z0-9/._-]*) echo "vm-run: the clone's path must be plain for the kernel's command line: $clone" >&2
                      exit 64 ;;
esac

image=$("$here/vm-image.sh")
[ -n "$disk" ] || disk=$image/root.img
format=raw
case $disk in *.qcow2) format=qcow2 ;; esac
snapshot=on
[ "$keep" = on ] && snapshot=off

# The job: the command, quoted for the shell, run from the clone; the guest writes its exit
# code beside it.
mkdir -p "$clone/build"
job=$(mktemp -d "$clone/build/vm-job.XXXXXX")
trap 'rm -rf "$job"' EXIT
trap 'exit 1' INT TERM HUP
{
  printf 'cd %s\n' "$clone"
  for word in "$@"; do
    printf "'%s' " "$(printf '%s' "$word" | sed "s/'/'\\\\''/g")"
  done
  printf '\n'
} >"$job/job.sh"

# TCG: this machine offers no KVM. Without smap=off, every 32-bit Wine process oopses the
# guest's kernel under "-cpu max" (QEMU 7.2). The job's output reaches this side through the
# serial console (-serial stdio), which is what the watchdog watches.
status=0
"$here/until-silent.py" "$silence" qemu-system-x86_64 \
  -machine q35 -accel tcg -cpu max,smap=off -m 3072 -smp "${VORKANTH_VM_CPUS:-1}" \
  -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
  -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 panic=-1 init=/sbin/vorkanth-init vorkanth.share=$clone vorkanth.job=$job/job.sh" \
  -drive "file=$disk,format=$format,if=virtio,snapshot=$snapshot,cache=unsafe" \
  -virtfs "local,path=$clone,mount_tag=share,security_model=none" \
  -nic none -display none -serial stdio -monitor none -no-reboot \
  </dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "vm-run: qemu ended with $status" >&2
  exit "$status"
fi
if [ ! -f "$job/status" ]; then
  echo "vm-run: the job did not finish" >&2
  exit 125
fi
exit "$(cat "$job/status")"
