"""vorkanth-cli on real file systems with known cluster sizes: ext4 with 1 KiB and 4 KiB blocks
(loop-mounted), exFAT with 32 KiB and 128 KiB clusters (exfat-fuse on a loop device), NTFS with
4 KiB and 64 KiB clusters (ntfs-3g). Each gets the same small tree of files with real contents.

On each: the marked row is the formatted cluster size, and on ext4 and exFAT the allocation
the program predicts at that size equals what the file system allocated, the sum of the
counted files' st_blocks x 512. NTFS keeps small files inside their file records, so there the
difference is printed as a figure. Needs root (loop devices, mounts): without it, or without a
tool or device the volumes need, it says why and exits with 77, skipped.

    volumes_test.py CLI
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from volume_images import KINDS, exit_if_cannot_make  # noqa: E402

CLI = None

# Files of every shape around the cluster sizes: empty, one byte, at and across the edges.
FILES = {
    "leer.txt": 0, "ein-byte": 1, "klein/a": 100, "klein/b": 511, "klein/c": 512,
    "klein/d": 513, "klein/e": 1000, "mittel/f": 4095, "mittel/g": 4096, "mittel/h": 4097,
    "mittel/tief/i": 30000, "mittel/tief/j": 70000, "groß/k": 200000, "groß/l": 1000000,
    "groß/m": 2500000, ".versteckt": 5000, "groß/.auch-versteckt": 100,
}

VOLUMES = [
    # name, formatted cluster size, image MiB, kind
    ("ext4, 1 KiB", 1024, 24, "ext4"),
    ("ext4, 4 KiB", 4096, 24, "ext4"),
    ("exFAT, 32 KiB", 32768, 32, "exfat"),
    ("exFAT, 128 KiB", 131072, 64, "exfat"),
    ("NTFS, 4 KiB", 4096, 32, "ntfs"),
    ("NTFS, 64 KiB", 65536, 64, "ntfs"),
]


def fill(root):
    for name, size in FILES.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(bytes((n * 7 + 1) % 251 for n in range(size)))
    os.sync()


def allocated_on_disk(root):
    """Bytes the file system allocated to the files the survey counts."""
    total = 0
    for folder, _, file_names in os.walk(root):
        for name in file_names:
            status = os.lstat(os.path.join(folder, name))
            if not name.startswith("."):
                total += status.st_blocks * 512
    return total


class VolumesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="vorkanth-volumes-")
        cls.figures = []

    @classmethod
    def tearDownClass(cls):
        print("\n%-16s %10s %10s %14s %14s %12s" % ("volume", "formatted", "marked",
                                                     "predicted", "st_blocks sum",
                                                     "difference"))
        for row in cls.figures:
            print("%-16s %10d %10s %14d %14d %12d" % row)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_marked_row_and_allocation_on_each_volume(self):
        counted = sum(size for name, size in FILES.items()
                      if not os.path.basename(name).startswith("."))
        for name, cluster, mebibytes, kind in VOLUMES:
            with self.subTest(name), KINDS[kind](self.scratch, kind, cluster, mebibytes) as volume:
                fill(volume.mount_point)
                result = subprocess.run([CLI, "--sizes", "all", "--json", volume.mount_point],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        timeout=120)
                self.assertEqual(0, result.returncode, result.stderr)
                report = json.loads(result.stdout)
                self.assertEqual(counted, report["raw_bytes"])
                marked = [row["cluster_size"] for row in report["rows"] if row["marked"]]
                self.assertEqual([cluster], marked, report["volume_cluster_size"])
                predicted = next(row["allocated_bytes"] for row in report["rows"]
                                 if row["cluster_size"] == cluster)
                on_disk = allocated_on_disk(volume.mount_point)
                self.figures.append((name, cluster, marked[0] if marked else "-", predicted,
                                     on_disk, on_disk - predicted))
                if kind != "ntfs":
                    self.assertEqual(on_disk, predicted)


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv[1])
    exit_if_cannot_make("volumes_test.py", {kind for _, _, _, kind in VOLUMES})
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
