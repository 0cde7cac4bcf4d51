"""Runs the benchmark's commands on one tree, interleaved over several rounds, and prints their
median wall time, their peak memory and how vorkanth-cli compares with each.

    measure.py TREE ROUNDS EXPECTED_RAW CLI FLOOR [WINE_PREFIX WINE_CLI WINE_ROUNDS]
    measure.py --cold IMAGE MOUNT_POINT ROUNDS EXPECTED_RAW CLI

Every command runs once before the rounds, so the tree is in the cache. With --cold the tree
is a file system image that is unmounted and mounted again before each run: nothing of it is
cached, and every listing and stat reaches the disk. Each round runs the
commands in a rotated order, so a slow moment of the machine falls on each in turn. The wall
time is taken around the child alone (and GNU time, which starts it); the peak memory is the
child's maximum resident set.
"""
import json
import os
import statistics
import subprocess
import sys
import time

TIME = "/usr/bin/time"
PEAK_FILE = "/tmp/vorkanth-bench-peak-%d" % os.getpid()


def spawn(argv, env=None):
    """Runs argv to its end; gives (seconds, peak KiB, status, standard output)."""
    # The peak comes from GNU time, a small process: a child of this one would start its
    # count at the size of the Python interpreter, since the kernel keeps the peak across exec.
    argv = [TIME, "-f", "%M", "-o", PEAK_FILE] + argv
    read_end, write_end = os.pipe()
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env if env is not None else os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, write_end, 1),
                                       (os.POSIX_SPAWN_CLOSE, read_end)])
    os.close(write_end)
    chunks = []
    while True:
        chunk = os.read(read_end, 1 << 16)
        if not chunk:
            break
        chunks.append(chunk)
    _, status = os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    os.close(read_end)
    with open(PEAK_FILE) as report:
        peak = int(report.read().split()[-1])
    return seconds, peak, os.waitstatus_to_exitcode(status), b"".join(chunks)


def raw_of_cli(output):
    return json.loads(output)["raw_bytes"]


def raw_of_floor(output):
    return int(output)


def remount(image, mount_point):
    subprocess.run(["umount", mount_point], stderr=subprocess.DEVNULL)
    subprocess.run(["mount", "-o", "loop,ro", image, mount_point], check=True)


def cli_commands(cli, tree):
    return [
        ("vorkanth-cli", [cli, "--json", tree], raw_of_cli),
        ("vorkanth-cli -j 1", [cli, "--json", "-j", "1", tree], raw_of_cli),
        ("vorkanth-cli -j 2", [cli, "--json", "-j", "2", tree], raw_of_cli),
        # What a volume of another kind costs to model: one target, and every file system at
        # every cluster size it allows (47 targets).
        ("vorkanth-cli --target exfat:128K",
         [cli, "--json", "--target", "exfat:128K", tree], raw_of_cli),
        ("vorkanth-cli --target (all 47)",
         [cli, "--json", "--target", "fat32,exfat,ntfs,ext4,ext4-inline", tree], raw_of_cli),
        # The least image of every format --image knows, at once.
        ("vorkanth-cli --image (all eight)",
         [cli, "--json", "--image", "fat12,fat16,fat32,vfat,exfat,ext2,ext3,ext4", tree],
         raw_of_cli),
        # Where the slack is: figures for the folder and each folder right below it.
        ("vorkanth-cli --folders=1", [cli, "--json", "--folders=1", "--at", "4K", tree],
         raw_of_cli),
    ]


def main():
    cold = sys.argv[1] == "--cold"
    if cold:
        image, tree, rounds, expected, cli = sys.argv[2:7]
        commands = cli_commands(cli, tree) + [
            ("du -sb", ["du", "-sb", tree], None),
            ("gdu -n -p", ["gdu", "-n", "-p", tree], None),
        ]
    else:
        tree, rounds, expected, cli, floor = sys.argv[1:6]
        commands = cli_commands(cli, tree) + [
            ("du -sb", ["du", "-sb", tree], None),
            ("find -printf", ["find", tree, "-printf", "%s\n"], None),
            ("floor", [floor, tree], raw_of_floor),
            ("gdu -n -p", ["gdu", "-n", "-p", tree], None),
        ]
    rounds, expected = int(rounds), int(expected)

    times = {name: [] for name, _, _ in commands}
    memory = {name: [] for name, _, _ in commands}
    for round_number in range(-1, rounds):
        shift = max(round_number, 0) % len(commands)
        for name, argv, raw_of in commands[shift:] + commands[:shift]:
            if cold:
                remount(image, tree)
            seconds, peak, code, output = spawn(argv)
            if code != 0:
                sys.exit("%s exited with %d" % (name, code))
            if raw_of is not None and raw_of(output) != expected:
                sys.exit("%s found %d bytes, the tree holds %d" % (name, raw_of(output), expected))
            if round_number >= 0:
                times[name].append(seconds)
                memory[name].append(peak)

    if not cold and len(sys.argv) > 6:
        prefix, wine_cli, wine_rounds = sys.argv[6:9]
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
        windows_tree = "Z:" + tree.replace("/", "\\")
        name = "vorkanth-cli.exe (Wine)"
        times[name], memory[name] = [], []
        for _ in range(int(wine_rounds)):
            seconds, peak, code, output = spawn(["wine", wine_cli, "--json", windows_tree], env)
            if code != 0 or raw_of_cli(output) != expected:
                sys.exit("%s: exit %d, output %r, the tree holds %d" % (name, code, output[:200],
                                                                        expected))
            times[name].append(seconds)
            memory[name].append(peak)

    # The ratio is of the medians; the best time shows how much of a median is the machine's
    # other work.
    ours = statistics.median(times["vorkanth-cli"])
    print("%-34s %9s %9s %10s %20s" % ("command", "median s", "best s", "peak MiB",
                                       "vorkanth-cli / this"))
    for name in times:
        median = statistics.median(times[name])
        print("%-34s %9.3f %9.3f %10.1f %20.2f" % (name, median, min(times[name]),
                                                    max(memory[name]) / 1024, ours / median))


if __name__ == "__main__":
    try:
        main()
    finally:
        if os.path.exists(PEAK_FILE):
            os.remove(PEAK_FILE)
