#!/bin/sh
# Inside the virtual machine: runs one job that tools/vm-run.sh wrote into the shared clone,
# and writes its exit code beside it for the host. Started by the machine's first process,
# which powers the machine off when this returns.
#   sh tools/vm-guest.sh JOB
job=$1
# Only the kernel's errors and worse mix with the job's output: an oops shows.
echo 3 >/proc/sys/kernel/printk
echo "vm: up after $(cut -d' ' -f1 /proc/uptime) s" >&2
# Temporary folders on the root file system, as on the host, not right inside the tmpfs on
# /tmp: there Wine lists the ".." of a folder as a reparse point, its parent being a mount.
mkdir -p /var/tmp
export TMPDIR=/var/tmp
status=0
sh "$job" || status=$?
echo "$status" >"$(dirname "$job")/status"
sync
