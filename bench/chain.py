"""The walk's cost per level of depth: vorkanth-cli with its default threads, one and two,
against du -sb on a chain of LEVELS nested folders (each with one file of 10 bytes), made once
under FOLDER.
Prints each command's median and best wall time and its median CPU time (user + system).

    chain.py CLI FOLDER LEVELS ROUNDS
"""
import os
import resource
import statistics
import subprocess
import sys
import time


def make_chain(root, levels):
    """Made relative to an open descriptor of each level: no path grows with the depth."""
    os.mkdir(root)
    folder = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(levels):
        os.mkdir("a", dir_fd=folder)
        with open(os.open("f", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=folder), "wb") as out:
            out.write(b"x" * 10)
        below = os.open("a", os.O_RDONLY | os.O_DIRECTORY, dir_fd=folder)
        os.close(folder)
        folder = below
    os.close(folder)


def timed(argv):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    cli, folder, levels, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    root = os.path.join(folder, "chain-%d" % levels)
    if not os.path.isdir(root):
        print("== making %s" % root)
        make_chain(root, levels)
    commands = [("vorkanth-cli", [cli, "--json", root]),
                ("vorkanth-cli -j 1", [cli, "--json", "-j", "1", root]),
                ("vorkanth-cli -j 2", [cli, "--json", "-j", "2", root]),
                ("du -sb", ["du", "-sb", root])]
    results = {name: [] for name, _ in commands}
    for name, argv in commands:  # once each to warm the cache
        timed(argv)
    for _ in range(rounds):
        for name, argv in commands:
            results[name].append(timed(argv))
    print("%-20s %9s %9s %12s" % ("command", "median s", "best s", "median CPU s"))
    for name, _ in commands:
        walls = [wall for wall, _ in results[name]]
        cpus = [cpu for _, cpu in results[name]]
        print("%-20s %9.3f %9.3f %12.3f" % (name, statistics.median(walls), min(walls),
                                            statistics.median(cpus)))


if __name__ == "__main__":
    main()
