"""Runs the benchmark's commands on one tree, interleaved over several rounds, and prints their
median wall time, their peak memory and how vorkanth-cli compares with each.

    measure.py [--medians FILE KIND] TREE ROUNDS EXPECTED_RAW CLI FLOOR
               [WINE_PREFIX WINE_CLI WINE_ROUNDS]
    measure.py [--medians FILE KIND] --cold IMAGE MOUNT_POINT ROUNDS EXPECTED_RAW CLI FLOOR
    measure.py --goals FILE

--medians adds each command's median to FILE under KIND ("warm" or "cold"); --goals then reads
them and prints the walk's goals beside the figures found (see GOALS).

Every command runs once before the rounds, so the tree is in the cache. With --cold the tree
is a file system image that is unmounted and mounted again before each run, on a loop device
that reads with direct I/O: nothing of it is cached, and every listing and stat reaches the
disk. Each round runs the commands in a rotated order, so a slow moment of the machine falls on each in turn. The wall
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


def unmount(image, mount_point):
    """Unmounts the image and lets go of every loop device that holds it."""
    subprocess.run(["umount", mount_point], stderr=subprocess.DEVNULL)
    attached = subprocess.run(["losetup", "-j", image], capture_output=True, text=True)
    for line in attached.stdout.splitlines():
        subprocess.run(["losetup", "-d", line.split(":")[0]], stderr=subprocess.DEVNULL)


def remount(image, mount_point):
    """Mounts the image afresh on a loop device that reads with direct I/O: a plain loop mount
    reads the image through the page cache, where it stays from one run to the next, so only
    the file system's own caches would start cold (measured on 2 processors: du -sb took 1.8 s
    so, 2.5 s with direct I/O, and more than two threads found little to wait for)."""
    unmount(image, mount_point)
    device = subprocess.run(["losetup", "--find", "--show", "--read-only", "--direct-io=on",
                             image], capture_output=True, text=True, check=True).stdout.strip()
    subprocess.run(["mount", "-o", "ro", device, mount_point], check=True)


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


# What the walk is to reach on the large tree: (cache, command, measured against, the most
# their ratio of medians may be).
GOALS = [
    ("cold", "vorkanth-cli", "du -sb", 0.45),
    ("warm", "vorkanth-cli", "du -sb", 0.40),
    ("warm", "vorkanth-cli -j 1", "floor", 1.00),
]


def print_goals(path):
    medians = {}
    with open(path) as saved:
        for line in saved:
            kind, median, name = line.rstrip("\n").split(" ", 2)
            medians[kind, name] = float(median)
    print("%-44s %7s %9s" % ("ratio of medians", "found", "goal"))
    for kind, name, against, most in GOALS:
        ratio = medians[kind, name] / medians[kind, against]
        print("%-44s %7.2f %9s  %s" % ("%s cache: %s / %s" % (kind, name, against), ratio,
                                      "<= %.2f" % most, "met" if ratio <= most else "missed"))


def run_rounds(commands, rounds, expected, image, tree):
    """Each command's wall times and peaks over the rounds; with an image, mounted afresh on
    tree before each run."""
    times = {name: [] for name, _, _ in commands}
    memory = {name: [] for name, _, _ in commands}
    for round_number in range(-1, rounds):
        shift = max(round_number, 0) % len(commands)
        for name, argv, raw_of in commands[shift:] + commands[:shift]:
            if image is not None:
                remount(image, tree)
            seconds, peak, code, output = spawn(argv)
            if code != 0:
                sys.exit("%s exited with %d" % (name, code))
            if raw_of is not None and raw_of(output) != expected:
                sys.exit("%s found %d bytes, the tree holds %d" % (name, raw_of(output), expected))
            if round_number >= 0:
                times[name].append(seconds)
                memory[name].append(peak)
    return times, memory


def main():
    arguments = sys.argv[1:]
    if arguments[0] == "--goals":
        print_goals(arguments[1])
        return
    medians_file = kind = None
    if arguments[0] == "--medians":
        medians_file, kind = arguments[1:3]
        arguments = arguments[3:]
    cold = arguments[0] == "--cold"
    if cold:
        image, tree, rounds, expected, cli, floor = arguments[1:7]
        commands = cli_commands(cli, tree) + [
            ("du -sb", ["du", "-sb", tree], None),
            ("floor", [floor, tree], raw_of_floor),
            ("gdu -n -p", ["gdu", "-n", "-p", tree], None),
        ]
    else:
        tree, rounds, expected, cli, floor = arguments[0:5]
        commands = cli_commands(cli, tree) + [
            ("du -sb", ["du", "-sb", tree], None),
            ("find -printf", ["find", tree, "-printf", "%s\n"], None),
            ("floor", [floor, tree], raw_of_floor),
            ("gdu -n -p", ["gdu", "-n", "-p", tree], None),
        ]
    rounds, expected = int(rounds), int(expected)
    try:
        times, memory = run_rounds(commands, rounds, expected, image if cold else None, tree)
    finally:
        if cold:
            unmount(image, tree)

    if not cold and len(arguments) > 5:
        prefix, wine_cli, wine_rounds = arguments[5:8]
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
    if medians_file is not None:
        with open(medians_file, "a") as saved:
            for name in times:
                saved.write("%s %.6f %s\n" % (kind, statistics.median(times[name]), name))


if __name__ == "__main__":
    try:
        main()
    finally:
        if os.path.exists(PEAK_FILE):
            os.remove(PEAK_FILE)
