"""vorkanth-cli --target, --fits and --image against real volumes.

For each file system and cluster size of CASES: a sparse image is formatted as that kind's
mkfs makes it (defaults but the cluster size), the test tree (target_tree.py) is copied onto it
as a user would (cp -r; FAT32 with mcopy -s, since this kernel has no vfat), and the drop of
free space after sync is compared with what --target says the folder takes there. Prints the
table of the measured drops, today's figure's error and --target's error. Needs root (loop
devices, mounts): without it, or without a tool or device the volumes need, it says why and
exits with 77, skipped.

    targets_test.py CLI [-k NAME]
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import target_tree  # noqa: E402
from volume_images import (Ext4Volume, ExfatVolume, Fat32Volume, KINDS,  # noqa: E402
                           NtfsVolume, exit_if_cannot_make, fat32_layout, run)

CLI = None

# The largest error of --target's total against the measured drop, in per cent.
GOAL_PERCENT = 0.3


# kind, cluster size, image MiB: large enough for the tree, and FAT32's 65,525 clusters.
CASES = [
    ("fat32", 4096, 300), ("fat32", 32768, 2200),
    ("exfat", 4096, 128), ("exfat", 131072, 512), ("exfat", 1 << 20, 2048),
    ("ntfs", 4096, 128), ("ntfs", 65536, 512),
    ("ext4", 1024, 128), ("ext4", 4096, 128), ("ext4-inline", 4096, 128),
]


def survey(tree, *options):
    out = run(CLI, "--json", "--sizes", "all", *options, tree).stdout
    return json.loads(out)


def error_percent(figure, measured):
    return 100.0 * (figure - measured) / measured


def tree_scratch():
    """A folder for the trees to copy, on tmpfs: there a folder's entries are numbered in the
    order they were made, which is the order cp -r copies them in, so every run fills NTFS's
    indexes alike."""
    return tempfile.mkdtemp(prefix="vorkanth-trees-", dir="/dev/shm")


class TargetModels(unittest.TestCase):
    """--target's total against the drop of free space on real volumes."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="vorkanth-targets-")
        cls.trees = tree_scratch()
        cls.tree = os.path.join(cls.trees, "Baum")
        target_tree.build_tree(cls.tree)
        cls.small_files = os.path.join(cls.trees, "klein")
        target_tree.build_small_files(cls.small_files)
        cls.rows = []

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)
        shutil.rmtree(cls.trees, ignore_errors=True)
        print("\n%-12s %9s %14s %12s %12s" % ("file system", "cluster", "measured drop",
                                              "today's err.", "--target err."))
        for row in cls.rows:
            print("%-12s %9d %14d %11.2f%% %11.2f%%" % row)

    def check(self, kind, cluster, mebibytes, tree=None, label=None):
        tree = tree or self.tree
        report = survey(tree, "--target", "%s:%d" % (kind, cluster))
        target = report["targets"][0]
        today = next(row["allocated_bytes"] for row in report["rows"]
                     if row["cluster_size"] == cluster)
        with KINDS[kind](self.scratch, kind, cluster, mebibytes) as volume:
            before = volume.free()
            volume.copy(tree)
            measured = before - volume.free()
        total = target["total_bytes"]
        self.assertEqual(total, target["file_bytes"] + target["folder_bytes"] +
                         target["record_bytes"])
        error = error_percent(total, measured)
        self.rows.append((label or kind, cluster, measured, error_percent(today, measured),
                          error))
        self.assertLessEqual(abs(error), GOAL_PERCENT,
                             "%s at %d: --target %d, measured %d" % (kind, cluster, total,
                                                                      measured))

    def test_ntfs_4096_small_files(self):
        self.check("ntfs", 4096, 128, self.small_files, "ntfs small")


class Fits(unittest.TestCase):
    """--fits on mounted volumes: the kind and cluster size read from the volume, and the answer
    against a real copy onto a volume filled to just above and just below the need."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="vorkanth-fits-")
        cls.tree = os.path.join(cls.scratch, "Baum")
        target_tree.build_tree(cls.tree)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def fits(self, volume_path, *options):
        result = subprocess.run([CLI, "--json", *options, "--fits", volume_path, self.tree],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                timeout=120)
        return result

    def test_kind_and_cluster_size_from_the_volume(self):
        # ext4 names itself in the mount table; exFAT and NTFS are "fuseblk" there, and their
        # boot sectors tell.
        for kind, cluster, mebibytes in [("ext4", 1024, 64), ("ext4-inline", 4096, 64),
                                         ("exfat", 32768, 128), ("ntfs", 4096, 64)]:
            with KINDS[kind](self.scratch, kind, cluster, mebibytes) as volume:
                inside = os.path.join(volume.mount_point, "unter")
                os.mkdir(inside)
                for path in (volume.mount_point, inside):
                    result = self.fits(path)
                    self.assertEqual(0, result.returncode, (kind, path, result.stderr))
                    answer = json.loads(result.stdout)["fits"]
                    self.assertEqual((kind, cluster, True),
                                     (answer["file_system"], answer["cluster_size"],
                                      answer["fits"]), (kind, path))
                    status = os.statvfs(path)
                    self.assertEqual(status.f_bavail * status.f_frsize, answer["free_bytes"])

    def test_answer_agrees_with_a_copy(self):
        cluster = 32768
        for margin, fits in [(4 << 20, True), (-(4 << 20), False)]:
            with ExfatVolume(self.scratch, "exfat", cluster, 96) as volume:
                needed = json.loads(self.fits(volume.mount_point).stdout)["fits"]["needed_bytes"]
                status = os.statvfs(volume.mount_point)
                filler = status.f_bavail * status.f_frsize - (needed + margin)
                with open(os.path.join(volume.mount_point, "fueller"), "wb") as out:
                    chunk = bytes(1 << 20)
                    left = filler - filler % cluster
                    while left > 0:
                        left -= out.write(chunk[:min(left, len(chunk))])
                os.sync()
                result = subprocess.run([CLI, "--fits", volume.mount_point, self.tree],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, timeout=120)
                self.assertEqual(0 if fits else 3, result.returncode, result.stderr)
                self.assertIn("\npasst: " if fits else "\npasst nicht: ", result.stdout)
                # The filler makes the volume a used one: the answer says what it assumes.
                self.assertIn("nicht genutzt", result.stdout)
                copy = subprocess.run(["cp", "-r", self.tree, volume.mount_point + "/"],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(fits, copy.returncode == 0, copy.stderr)

    def test_unknown_kind_takes_the_target(self):
        shm = tempfile.mkdtemp(dir="/dev/shm")
        try:
            result = self.fits(shm)
            self.assertEqual(2, result.returncode)
            self.assertIn("nicht erkannt", result.stderr)
            self.assertIn("tmpfs", result.stderr)
            result = self.fits(shm, "--target", "exfat:128K")
            self.assertEqual(0, result.returncode, result.stderr)
            answer = json.loads(result.stdout)["fits"]
            self.assertEqual(("exfat", 131072), (answer["file_system"], answer["cluster_size"]))
        finally:
            os.rmdir(shm)


class ImageSizes(unittest.TestCase):
    """--image against mkfs and a copy: an image of the size given holds the folder's contents
    at its root, one KiB less does not."""

    def image_bytes(self, tree, kind, cluster):
        [answer] = survey(tree, "--image", "%s:%d" % (kind, cluster))["images"]
        self.assertEqual((kind, cluster), (answer["file_system"], answer["cluster_size"]))
        self.assertIsNotNone(answer["image_bytes"])
        self.assertEqual(0, answer["image_bytes"] % 1024, answer)
        self.assertEqual(answer["image_bytes"] // 512, answer["sectors"])
        self.assertEqual(-(-answer["image_bytes"] // (1 << 20)), answer["image_mib"])
        return answer["image_bytes"]

    def test_fat32_image_holds_the_folder_and_a_kib_less_does_not(self):
        # cluster size, bytes added to the tree, what sets the size: the folder's clusters
        # ("room", the KiB less is formatted but too small) or FAT32's least count of clusters
        # ("least", the KiB less has fewer, and mtools finds no root folder in it).
        cases = [(512, 24 << 20, "room"), (4096, 0, "least")]
        for cluster, extra, limit in cases:
            with self.subTest(cluster=cluster, extra=extra):
                scratch = tempfile.mkdtemp(prefix="vorkanth-image-fat32-")
                trees = tree_scratch()
                try:
                    tree = os.path.join(trees, "Baum")
                    target_tree.build_tree(tree)
                    if extra:
                        target_tree._write(os.path.join(tree, "fuellung.bin"), extra)
                    size = self.image_bytes(tree, "fat32", cluster)
                    with Fat32Volume(scratch, "fat32", cluster, 0, size=size) as volume:
                        self.assertGreaterEqual(fat32_layout(volume.image)["clusters"], 65525)
                        volume.copy_contents(tree)  # raises where it does not hold the tree
                    smaller = Fat32Volume(scratch, "fat32", cluster, 0, size=size - 1024)
                    try:
                        with smaller as volume:
                            clusters = fat32_layout(volume.image)["clusters"]
                            self.assertEqual(limit == "least", clusters < 65525, clusters)
                            with self.assertRaises(OSError) as failed:
                                volume.copy_contents(tree)
                            if limit == "room":  # a file's data or a folder found no room
                                self.assertRegex(str(failed.exception),
                                                 "Disk full|No free cluster")
                    except subprocess.CalledProcessError:
                        pass  # mkfs refused the smaller image
                finally:
                    shutil.rmtree(scratch, ignore_errors=True)
                    shutil.rmtree(trees, ignore_errors=True)

    def test_exfat_image_holds_the_folder_and_a_kib_less_does_not(self):
        # A common cluster size, and two where the folders' clusters weigh most (at 1 MiB the
        # image holds the tree with no cluster to spare).
        scratch = tempfile.mkdtemp(prefix="vorkanth-image-exfat-")
        try:
            tree = os.path.join(scratch, "Baum")
            target_tree.build_tree(tree)
            for cluster in (4096, 131072, 1 << 20):
                with self.subTest(cluster=cluster):
                    size = self.image_bytes(tree, "exfat", cluster)
                    with ExfatVolume(scratch, "exfat", cluster, 0, size=size) as volume:
                        volume.copy_contents(tree)  # raises where it does not hold the tree
                    with self.assertRaises(subprocess.CalledProcessError) as failed:
                        with ExfatVolume(scratch, "exfat", cluster, 0, size=size - 1024) as volume:
                            volume.copy_contents(tree)
                    # mkfs refused the smaller image, or the copy ran out of room in it
                    failure = failed.exception
                    self.assertTrue(failure.cmd[0] == "mkfs.exfat" or
                                    "No space left on device" in failure.stderr, failure.stderr)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)


class Capacity(unittest.TestCase):
    """--capacity against mkfs: the usable bytes it gives for a volume of a size are the free
    bytes of a volume of that size just made (statvfs of the mounted volume), and the cluster
    size it marks is the one mkfs chooses by itself for that size."""

    def test_exfat_usable_bytes_and_mkfs_own_cluster_size(self):
        scratch = tempfile.mkdtemp(prefix="vorkanth-capacity-exfat-")
        tree = os.path.join(scratch, "Baum")
        os.makedirs(tree)
        try:
            # at each of mkfs's own cluster sizes, its edges among them, one not a whole MiB,
            # and a 2 TiB drive (at its own cluster size alone: smaller ones make mkfs write a
            # FAT of gigabytes)
            for size, targets in ((3 << 20, "exfat:4K,exfat:32K,exfat:128K"),
                                  (256 << 20, "exfat:4K,exfat:32K,exfat:128K"),
                                  ((256 << 20) + 4096, "exfat:4K,exfat:32K,exfat:128K"),
                                  (1000 << 20, "exfat:4K,exfat:32K,exfat:128K"),
                                  (40 << 30, "exfat:4K,exfat:32K,exfat:128K"),
                                  (2 << 40, "exfat:128K")):
                answer = survey(tree, "--target", targets, "--capacity", str(size))["capacity"]
                own = [row["cluster_size"] for row in answer if row["mkfs_default"]]
                chosen = self.own_cluster(scratch, size)
                self.assertEqual([chosen], own, size)
                for row in answer:
                    with self.subTest(size=size, cluster=row["cluster_size"]):
                        with ExfatVolume(scratch, "exfat", row["cluster_size"], 0,
                                         size=size) as volume:
                            self.assertEqual(volume.free(), row["usable_bytes"])
                            self.assertEqual(row["usable_bytes"] - row["needed_bytes"],
                                             row["left_bytes"])
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def test_ntfs_usable_bytes_and_mkfs_own_cluster_size(self):
        scratch = tempfile.mkdtemp(prefix="vorkanth-capacity-ntfs-")
        tree = os.path.join(scratch, "Baum")
        os.makedirs(tree)
        try:
            # the journal's sizes: 2 MiB (halved on the smallest), a 200th of the volume, 64 MiB;
            # and a 2 TiB drive
            for size in (3 << 20, 150 << 20, (700 << 20) + 4096, 13 << 30, 2 << 40):
                answer = survey(tree, "--target", "ntfs:512,ntfs:4K,ntfs:64K",
                                "--capacity", str(size))["capacity"]
                own = [row["cluster_size"] for row in answer if row["mkfs_default"]]
                self.assertEqual([4096], own, size)
                for row in answer:
                    with self.subTest(size=size, cluster=row["cluster_size"]):
                        with NtfsVolume(scratch, "ntfs", row["cluster_size"], 0,
                                        size=size) as volume:
                            self.assertEqual(volume.free(), row["usable_bytes"])
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def test_fat32_usable_bytes_and_mkfs_own_cluster_size(self):
        # mtools tells the free bytes of an image: no mount needed. Below 65,525 clusters mkfs
        # formats with a warning, but no reader takes it for FAT32: no such volume.
        scratch = tempfile.mkdtemp(prefix="vorkanth-capacity-fat32-")
        tree = os.path.join(scratch, "Baum")
        os.makedirs(tree)
        image = os.path.join(scratch, "karte.img")
        try:
            for size in (40 << 20, 600 << 20, (9 << 30) + 7 * 1024, 40 << 30, 300 << 30):
                answer = survey(tree, "--target", "fat32",
                                "--capacity", str(size))["capacity"]
                with open(image, "wb") as out:
                    out.truncate(size)
                made = run("mkfs.fat", "-v", "-F", "32", image).stdout
                chosen = 512 * int(re.search(r"(\d+) sectors? per cluster", made).group(1))
                self.assertEqual([chosen], [row["cluster_size"] for row in answer
                                            if row["mkfs_default"]], size)
                for row in answer:
                    with self.subTest(size=size, cluster=row["cluster_size"]):
                        with open(image, "wb") as out:
                            out.truncate(0)
                            out.truncate(size)
                        made = subprocess.run(
                            ["mkfs.fat", "-F", "32", "-s", str(row["cluster_size"] // 512),
                             image], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                        listing = subprocess.run(["mdir", "-i", image, "::/"], text=True,
                                                 stdout=subprocess.PIPE,
                                                 stderr=subprocess.STDOUT).stdout
                        free = re.search(r"([\d ]+) bytes free", listing)
                        if row["usable_bytes"] is None:
                            # mkfs refuses it, or makes what no reader takes for FAT32
                            self.assertTrue(made.returncode != 0 or free is None, listing)
                        else:
                            self.assertEqual(0, made.returncode, made.stdout)
                            self.assertEqual(row["usable_bytes"],
                                             int(free.group(1).replace(" ", "")), listing)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def test_ext4_usable_bytes_inodes_and_mkfs_own_block_size(self):
        # What an ordinary user may write on the mounted volume: the blocks mke2fs left free,
        # less root's 5 % and the kernel's own reserve.
        scratch = tempfile.mkdtemp(prefix="vorkanth-capacity-ext4-")
        tree = os.path.join(scratch, "Baum")
        os.makedirs(tree)
        try:
            for size, own, targets in ((20 << 20, 1024, "ext4:1K,ext4:4K"),
                                       (600 << 20, 4096, "ext4:1K,ext4:4K"),
                                       (5 << 30, 4096, "ext4:1K,ext4:4K"),
                                       (2 << 40, 4096, "ext4:4K")):
                answer = survey(tree, "--target", targets, "--capacity", str(size))["capacity"]
                self.assertEqual([own], [row["cluster_size"] for row in answer
                                         if row["mkfs_default"]], size)
                for row in answer:
                    with self.subTest(size=size, block=row["cluster_size"]):
                        with Ext4Volume(scratch, "ext4", row["cluster_size"], 0,
                                        size=size) as volume:
                            status = os.statvfs(volume.mount_point)
                            self.assertEqual(status.f_bavail * status.f_frsize,
                                             row["usable_bytes"])
                            self.assertEqual(status.f_favail, row["free_inodes"])
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def own_cluster(self, scratch, size):
        """The cluster size mkfs.exfat chooses by itself for an image of size bytes."""
        image = os.path.join(scratch, "eigene.img")
        with open(image, "wb") as out:
            out.truncate(size)
        try:
            run("mkfs.exfat", image)
            with open(image, "rb") as made:
                boot = made.read(512)
            return 1 << (boot[108] + boot[109])
        finally:
            os.remove(image)


class Fat32ShortNames(unittest.TestCase):
    """Which names FAT32 stores without a long name, as mtools decides it: each name in a
    folder of its own beside 13 short ones, so that with "." and ".." the folder fills its
    512-byte cluster if the name is short and takes a second one if it needs a long name."""

    # Short: 8.3, each part in one case (a flag keeps small letters), characters beyond ASCII
    # that code page 850 holds with their capitals. Long: "'" (mtools), mixed case in a part,
    # a blank, "+", a second dot, too long a part, a letter whose capital code page 850 lacks
    # (micro sign) or that it lacks itself.
    NAMES = ["A.TXT", "x.a1", "ab.TXT", "abcdefgh.ijk", "{x}~1", "groß", "é.txt", "É.TXT",
             "ü.TXT", "ñandú", "ÿ", "ı", "ƒ", "½", "╬", "\u00a0",
             "it's", "Ab.txt", "GROß", "aÜ", "a b", "a+b", "a.b.c", "abcdefghi", "x.abcd",
             "µ", "Ω", "数", "Ñandú"]

    def test_fat32_names_agree_with_mtools(self):
        scratch = tempfile.mkdtemp(prefix="vorkanth-names-fat32-")
        try:
            tree = os.path.join(scratch, "Namen")
            for i, name in enumerate(self.NAMES):
                folder = os.path.join(tree, "d%02d" % i)
                for filler in ["F%02d" % k for k in range(13)] + [name]:
                    target_tree._write(os.path.join(folder, filler), 0)
            report = survey(tree, "--target", "fat32:512")
            total = report["targets"][0]["total_bytes"]
            with Fat32Volume(scratch, "fat32", 512, 40) as volume:
                before = volume.free()
                volume.copy(tree)
                measured = before - volume.free()
            # Every folder whose name the survey judged otherwise than mtools is a cluster off.
            self.assertEqual(measured, total, "%+d folders" % ((total - measured) // 512))
        finally:
            shutil.rmtree(scratch, ignore_errors=True)


def add_cases():
    for kind, cluster, mebibytes in CASES:
        name = "test_%s_%d" % (kind.replace("-", "_"), cluster)
        setattr(TargetModels, name,
                lambda self, k=kind, c=cluster, m=mebibytes: self.check(k, c, m))


add_cases()

if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    exit_if_cannot_make("targets_test.py", KINDS)
    unittest.main(verbosity=2)
