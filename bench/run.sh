#!/bin/sh
# The survey's benchmark: vorkanth-cli (its default threads, one and two) against du -sb,
# find -printf, gdu and a minimal walk of our own (bench/floor.c), on a tree of about 200,000
# entries and on one of 20,000; then the large tree with a cold cache, on a loop-mounted ext4
# image mounted afresh before each run and read with direct I/O (needs root); then a chain of
# 40,000 nested folders against du (bench/chain.py); then --folders on four chains of 1,000
# folders with long names against du --max-depth, with the peak memory of each
# (bench/folders.py). Last, the walk's goals: the large tree's ratios, cold and warm, of the
# default threads to du -sb, and of -j 1 to the floor.
#   bench/run.sh [--wine] [ROUNDS]
# The trees are made once under $VORKANTH_BENCH_DIR (default /tmp/vorkanth-bench) and reused.
# vorkanth-cli is a Release build of its own in build/bench, not the sanitizer build of the
# tests. --wine also times the 64-bit Windows build under Wine on the large tree.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
wine=no
if [ "$1" = --wine ]; then wine=yes; shift; fi
rounds=${1:-7}
trees=${VORKANTH_BENCH_DIR:-/tmp/vorkanth-bench}

"$here/tools/install-packages.sh"

build=$here/build/bench
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORKANTH_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target vorkanth-cli >/dev/null
cc -O2 -Wall -Wextra -o "$build/floor" "$here/bench/floor.c"

if [ "$wine" = yes ]; then
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 -j 2 --target vorkanth-cli >/dev/null
  prefix=$here/build/win64/wineprefix
  "$here/tools/wine-prefix.sh" "$prefix"
fi

# Each tree is remade only when the generator changed since it was made.
generator=$(sha1sum "$here/bench/make_tree.py" | cut -c1-12)
mkdir -p "$trees"
for entries in 200000 20000; do
  tree=$trees/tree-$entries
  if [ "$(cat "$tree.made" 2>/dev/null | cut -d' ' -f1)" != "$generator" ]; then
    echo "== making $tree"
    rm -rf "$tree" "$tree.made"
    summary=$(python3 "$here/bench/make_tree.py" "$tree" "$entries")
    echo "$generator $summary" >"$tree.made"
  fi
done

# The large tree's medians, warm and cold, for the goals at the end.
medians=$build/medians
rm -f "$medians"
load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "== $(nproc) cores, $rounds rounds, warm cache"
for entries in 200000 20000; do
  tree=$trees/tree-$entries
  set -- $(cat "$tree.made")
  echo
  echo "== $tree: $2 entries, $3 folders, $4 files, $5 bytes counted; load $(load)"
  keep=
  if [ "$entries" = 200000 ]; then keep="--medians $medians warm"; fi
  if [ "$wine" = yes ] && [ "$entries" = 200000 ]; then
    WINEPREFIX=$prefix wineserver -p
    python3 "$here/bench/measure.py" $keep "$tree" "$rounds" "$5" "$build/vorkanth-cli" \
      "$build/floor" "$prefix" "$here/build/win64/vorkanth-cli.exe" 3
    WINEPREFIX=$prefix wineserver -k || true
  else
    python3 "$here/bench/measure.py" $keep "$tree" "$rounds" "$5" "$build/vorkanth-cli" \
      "$build/floor"
  fi
done
# The cold cache: the large tree once more, made inside an ext4 image of its own, which is
# unmounted and mounted again before every run.
image=$trees/tree-200000.ext4
mount_point=$trees/cold
mkdir -p "$mount_point"
if [ "$(cat "$image.made" 2>/dev/null | cut -d' ' -f1)" != "$generator" ]; then
  echo "== making $image"
  umount "$mount_point" 2>/dev/null || true
  rm -f "$image" "$image.made"
  truncate -s 4G "$image"
  mkfs.ext4 -q -N 300000 "$image"
  mount -o loop "$image" "$mount_point"
  summary=$(python3 "$here/bench/make_tree.py" "$mount_point/tree" 200000)
  umount "$mount_point"
  echo "$generator $summary" >"$image.made"
fi
set -- $(cat "$image.made")
echo
echo "== cold cache: $image, $2 entries, mounted afresh before each run, $rounds rounds;" \
  "load $(load)"
python3 "$here/bench/measure.py" --medians "$medians" cold --cold "$image" "$mount_point" \
  "$rounds" "$5" "$build/vorkanth-cli" "$build/floor"

# Depth: a chain of 40,000 nested folders, where each level's cost must stay flat.
echo
echo "== a chain of 40000 nested folders, warm cache, $rounds rounds; load $(load)"
python3 "$here/bench/chain.py" "$build/vorkanth-cli" "$trees" 40000 "$rounds"

# Figures per folder on deep trees: the memory must stay with the names, not the paths written.
echo
echo "== --folders=1000 on four chains of 1000 folders with 255-byte names, warm cache, $rounds rounds;" \
  "load $(load)"
python3 "$here/bench/folders.py" "$build/vorkanth-cli" "$trees" "$rounds"

# The goals, from the large tree's medians above: figures of a busy machine tell nothing.
echo
echo "== the walk's goals on the large tree; load $(load) at the end"
python3 "$here/bench/measure.py" --goals "$medians"
