"""The figures per folder on deep trees: vorkanth-cli --folders=1000 --json against
du -b --max-depth=1000 on four chains of 1,000 nested folders with 255-byte names (about 512 MB
of paths written by each), made once under FOLDER. Prints each command's median and best wall
time and its largest peak memory.

    folders.py CLI FOLDER ROUNDS
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

CHAINS = 4
LEVELS = 1000


def make_chains(root):
    """Made relative to an open descriptor of each level: no path could name the bottom."""
    os.mkdir(root)
    for chain in range(CHAINS):
        name = chr(ord("a") + chain) * 255
        folder = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
        for _ in range(LEVELS):
            os.mkdir(name, dir_fd=folder)
            below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=folder)
            os.close(folder)
            folder = below
        os.close(folder)


def measured(argv):
    """Wall time in seconds and peak memory in MiB of one run. The peak comes from time(1): a
    child forked from Python would count Python's own memory in it."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv, check=True,
                       stdout=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        return wall, int(peak.read().split()[-1]) / 1024


def main():
    cli, folder, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    root = os.path.join(folder, "chains-%dx%d" % (CHAINS, LEVELS))
    if not os.path.isdir(root):
        print("== making %s" % root)
        make_chains(root)
    commands = [("vorkanth-cli --folders", [cli, "--folders=%d" % LEVELS, "--json", root]),
                ("du --max-depth", ["du", "-b", "--max-depth=%d" % LEVELS, root])]
    results = {name: [] for name, _ in commands}
    for name, argv in commands:  # once each to warm the cache
        measured(argv)
    for _ in range(rounds):
        for name, argv in commands:
            results[name].append(measured(argv))
    print("%-24s %9s %9s %9s" % ("command", "median s", "best s", "peak MiB"))
    for name, _ in commands:
        walls = [wall for wall, _ in results[name]]
        peak = max(memory for _, memory in results[name])
        print("%-24s %9.3f %9.3f %9.1f" % (name, statistics.median(walls), min(walls), peak))


if __name__ == "__main__":
    main()
