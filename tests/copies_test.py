"""vorkanth-cli --target and --fits against real copies of a tree that holds more than plain
files: hidden files and folders, files of two and three names, symbolic links (to a file, to a
folder, out of the tree, to nothing), a FIFO, a sparse file, a name with ':', two names that
differ in case alone, and a folder of 20,000 names.

For each kind and cluster size of CASES, on volumes made as tests/volume_images.py makes them
and filled by the copier users take (FAT32: mcopy -s; the others: cp -r onto the mount):
  (a) the part of the tree that the format holds, copied onto a fresh volume: the drop of free
      space is --target's figure (FAT32 and exFAT exactly, ext4 within 0.1 %, NTFS between
      total_bytes and most_bytes);
  (b) that part on a volume filled to 4 MiB more than --fits needs: "passt" and the copy
      succeeds; to 4 MiB less: "passt nicht" and the copy fails (FAT32, which this kernel does
      not mount, by --target's figure and the copy alone);
  (c) the whole tree: where the format refuses something, --fits says "passt nicht" and names
      it, and the copy fails; where not, --fits names nothing refused.
Needs root (loop devices, mounts, FUSE): without it, or without a tool or device the volumes
need, it says why and exits with 77, skipped.

    copies_test.py CLI [-k NAME]
"""
import contextlib
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from volume_images import KINDS, exit_if_cannot_make  # noqa: E402

CLI = None

# kind, cluster size, image MiB: room for the tree (the sparse file is written whole on FAT32
# and exFAT) and the inodes of its 20,000 names on ext4; FAT32 needs 65,525 clusters.
CASES = [
    ("fat32", 4096, 300), ("exfat", 4096, 160), ("exfat", 131072, 256), ("ntfs", 4096, 160),
    ("ext4", 4096, 160), ("ext4-inline", 4096, 160),
]

# As root, cp may write ext4's blocks reserved for root, which --fits does not count as free:
# without them "4 MiB less than needed" means the same to the copy as to the answer.
MKFS_OPTIONS = {"ext4": ["-m", "0"], "ext4-inline": ["-m", "0"]}

MARGIN = 4 << 20

# The largest error of ext4's figure: 0.1 %, and the spread of the kernel's hashed folders,
# which take a few blocks more or less with each volume's hash seed (the 20,000 names: 159 to
# 175 blocks at 4 KiB, the drop of the whole tree 78 KiB apart over a few runs).
EXT4_PERCENT = 0.1
EXT4_SPREAD_BLOCKS = 16

FILE, HARDLINK, SYMLINK, FIFO, SPARSE = "file", "hardlink", "symlink", "fifo", "sparse"

# The file a link points to from outside the tree, beside it.
OUTSIDE = "draussen.txt"


def refused_on_fat(reason):
    return {"fat32": reason, "exfat": reason}


# (path in the tree, what it is, its size or target, {kind: why its copier refuses it}), in
# the kinds --target names. cp -r copies a symbolic link as a link, which exfat-fuse cannot
# make, so there every link fails ("links"); mcopy -s copies the file a link names, and
# refuses the others.
ENTRIES = [
    ("normal.txt", FILE, 5000, {}),
    ("unter/klein.txt", FILE, 10, {}),
    ("unter/mittel.bin", FILE, 100_000, {}),
    # Large enough that the plain files, not the folders, make the most of the figure.
    ("gross.bin", FILE, 48 << 20, {}),
    (".versteckt", FILE, 3000, {}),
    (".ordner/datei", FILE, 5000, {}),
    (".ordner/.tief", FILE, 100, {}),
    ("zwei-a", FILE, 6000, {}),
    ("zwei-b", HARDLINK, "zwei-a", {}),
    ("drei-a", FILE, 7000, {}),
    ("drei-b", HARDLINK, "drei-a", {}),
    ("drei-c", HARDLINK, "drei-a", {}),
    ("duenn.bin", SPARSE, (16 << 20, 8192), {}),
    ("zur-datei", SYMLINK, "normal.txt", {"exfat": "links"}),
    ("nach-aussen", SYMLINK, os.path.join("..", OUTSIDE), {"exfat": "links"}),
    ("zum-ordner", SYMLINK, "unter", {"fat32": "folder_links", "exfat": "links"}),
    ("ins-leere", SYMLINK, "nirgends", {"fat32": "dangling_links", "exfat": "links"}),
    ("rohr", FIFO, None, refused_on_fat("special_files")),
    ("uhr:zeit.txt", FILE, 500, refused_on_fat("name_characters")),
    ("Zwilling.txt", FILE, 400, {}),
    ("zwilling.txt", FILE, 400, refused_on_fat("case_twins")),
] + [("viele/%05d-bild.jpg" % i, FILE, 0, {}) for i in range(20000)]

# Which copy of a pair of case twins a copier refuses depends on its order, so the example
# may name either.
TWINS = {"Zwilling.txt", "zwilling.txt"}

# What ntfs-3g stores but Windows cannot open both of.
WARNINGS = {"ntfs": {"case_twins"}}


def hidden(path):
    """Whether the table's rule leaves the file out: a name starting with "." (a hidden
    folder is walked, and its other files count)."""
    return os.path.basename(path).startswith(".")


def build(root, kind=None):
    """Makes the tree under root/Baum, without what kind refuses (everything with kind None),
    in the order of ENTRIES: on tmpfs that is the order cp -r copies them in. Returns the
    tree's path."""
    tree = os.path.join(root, "Baum")
    os.makedirs(tree)
    with open(os.path.join(root, OUTSIDE), "wb") as out:
        out.write(b"o" * 2000)
    block = bytes((i * 7 + 1) % 251 for i in range(1 << 16))
    for path, what, argument, refused in ENTRIES:
        if kind is not None and kind in refused:
            continue
        full = os.path.join(tree, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if what == FILE:
            with open(full, "wb") as out:
                for offset in range(0, argument, len(block)):
                    out.write(block[:min(len(block), argument - offset)])
        elif what == HARDLINK:
            os.link(os.path.join(tree, argument), full)
        elif what == SYMLINK:
            os.symlink(argument, full)
        elif what == FIFO:
            os.mkfifo(full)
        elif what == SPARSE:
            size, data = argument
            with open(full, "wb") as out:
                out.write(block[:data])
                out.truncate(size)
    return tree


def refusals(kind):
    """The entries the copier of kind refuses: {why or None: [paths]}."""
    found = {}
    for path, _, _, refused in ENTRIES:
        if kind in refused:
            found.setdefault(refused[kind], []).append(path)
    return found


@contextlib.contextmanager
def fifos_fed(tree):
    """mcopy reads a FIFO as a file and waits for a writer: each FIFO of the tree gets one
    that closes at once, so that mcopy reads it empty and goes on; a writer that nobody came
    to is let go on leaving."""
    fifos = [os.path.join(folder, name) for folder, _, names in os.walk(tree)
             for name in names if stat.S_ISFIFO(os.lstat(os.path.join(folder, name)).st_mode)]
    writers = [threading.Thread(target=lambda path=path: os.close(os.open(path, os.O_WRONLY)),
                                daemon=True) for path in fifos]
    for writer in writers:
        writer.start()
    try:
        yield
    finally:
        for path, writer in zip(fifos, writers):
            if writer.is_alive():
                os.close(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
            writer.join()


def cli(*argv):
    # The copiers here (cp -r, mcopy -s) write every name of a file with several in full, as
    # -l counts them.
    return subprocess.run([CLI, "-l", *argv], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=300)


def cli_json(*argv, status=0):
    result = cli("--json", *argv)
    if result.returncode != status:
        raise AssertionError("vorkanth-cli %s: exit %d, expected %d: %s" % (
            " ".join(argv), result.returncode, status, result.stderr.strip()))
    return json.loads(result.stdout)


class Copies(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="vorkanth-copies-")
        cls.rows = []

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)
        print("\n%-12s %8s %12s %12s %12s %8s" % ("file system", "cluster", "drop",
                                                  "total_bytes", "most_bytes", "error"))
        for row in cls.rows:
            print("%-12s %8d %12d %12s %12s %7.3f%%" % row)

    def setUp(self):
        # On tmpfs a folder lists its entries and cp -r copies them alike in every run.
        self.trees = tempfile.mkdtemp(prefix="vorkanth-copies-trees-", dir="/dev/shm")
        self.addCleanup(shutil.rmtree, self.trees, True)

    def volume(self, kind, cluster, mebibytes):
        return KINDS[kind](self.scratch, kind, cluster, mebibytes, MKFS_OPTIONS.get(kind, ()))

    def tree(self, name, kind=None):
        return build(os.path.join(self.trees, name), kind)

    def copy(self, volume, tree):
        with fifos_fed(tree):
            return volume.try_copy(tree)

    def check_hidden(self, report):
        # What the table leaves out and the targets count: the hidden files, in hidden
        # folders too (the other files there are visible names).
        files = [(path, size) for path, what, size, _ in ENTRIES
                 if what == FILE and hidden(path)]
        self.assertEqual((len(files), sum(size for _, size in files)),
                         (report["hidden_files"], report["hidden_bytes"]))

    def check_named(self, answer, key, expected, tree):
        """answer[key] names each reason of expected ({why or None: paths}) with its count
        and an example, one of those paths; those refused for no reason of their own (None)
        count under some reason."""
        named = {item["kind"]: item for item in answer[key]}
        least = 0
        for why, paths in expected.items():
            # A pair of case twins may count once or twice, and either may be the example.
            count = 1 if why == "case_twins" else len(paths)
            least += count
            if why is None:
                continue
            self.assertIn(why, named, "%s: %s lacks %s" % (key, answer[key], why))
            item = named[why]
            examples = TWINS if why == "case_twins" else paths
            self.assertIn(item["example"], {os.path.join(tree, path) for path in examples},
                          item)
            if why == "case_twins":
                self.assertIn(item["count"], (count, 2 * count), item)
            else:
                self.assertEqual(count, item["count"], item)
        self.assertGreaterEqual(sum(item["count"] for item in answer[key]), least, answer[key])
        if None not in expected:
            self.assertEqual(set(), set(named) - set(expected),
                             "%s names more: %s" % (key, answer[key]))

    # (a) the storable part on a fresh volume: the drop against --target
    def check_target(self, kind, cluster, mebibytes):
        tree = self.tree("a", kind)
        report = cli_json("--target", "%s:%d" % (kind, cluster), tree)
        self.check_hidden(report)
        target = report["targets"][0]
        self.assertEqual((kind, cluster, None), (target["file_system"],
                                                 target["cluster_size"], target["no_volume"]))
        self.check_named(target, "refused", {}, tree)
        self.check_named(target, "warnings",
                         {why: sorted(TWINS) for why in WARNINGS.get(kind, ())}, tree)
        with self.volume(kind, cluster, mebibytes) as volume:
            before = volume.free()
            status, said = self.copy(volume, tree)
            self.assertEqual(0, status, "%s holds the storable tree, but: %s" % (kind, said))
            drop = before - volume.free()
        total, most = target["total_bytes"], target["most_bytes"]
        self.rows.append((kind, cluster, drop, total, most, 100.0 * (total - drop) / drop))
        message = "%s at %d: drop %d, total_bytes %d, most_bytes %d" % (kind, cluster, drop,
                                                                        total, most)
        if kind == "ntfs":
            self.assertLessEqual(total, drop, message)
            self.assertGreaterEqual(most, drop, message)
        else:
            self.assertEqual(total, most, message)
            if kind.startswith("ext4"):
                self.assertLessEqual(abs(total - drop),
                                     drop * EXT4_PERCENT / 100 + EXT4_SPREAD_BLOCKS * cluster,
                                     message)
            else:
                self.assertEqual(total, drop, message)

    # (b) the storable part on volumes filled to 4 MiB either side of the need
    def check_fits(self, kind, cluster, mebibytes):
        tree = self.tree("b", kind)
        for margin, fits in [(MARGIN, True), (-MARGIN, False)]:
            with self.subTest(margin=margin), self.volume(kind, cluster, mebibytes) as volume:
                if kind == "fat32":
                    # Not mounted here: --target's figure stands in for the answer.
                    target = cli_json("--target", "%s:%d" % (kind, cluster), tree)["targets"][0]
                    self.assertEqual([], target["refused"])
                    needed = target["most_bytes"]
                    volume.fill_to(needed + margin)
                else:
                    answer = cli_json("--fits", volume.mount_point, tree)["fits"]
                    self.assertEqual((kind, cluster, []), (answer["file_system"],
                                                           answer["cluster_size"],
                                                           answer["refused"]))
                    needed = answer["needed_bytes"]
                    volume.fill_to(needed + margin)
                    result = cli("--fits", volume.mount_point, tree)
                    self.assertEqual(0 if fits else 3, result.returncode, result.stderr)
                    self.assertIn("\npasst: " if fits else "\npasst nicht: ", result.stdout)
                status, said = self.copy(volume, tree)
                self.assertEqual(fits, status == 0, "%s at %d, %d bytes free for %d needed: "
                                 "copy exit %d: %s" % (kind, cluster, volume.available(),
                                                       needed, status, said[-500:]))

    # (c) the whole tree: what the format refuses, named, and the copy fails
    def check_whole_tree(self, kind, cluster, mebibytes):
        tree = self.tree("c")
        expected = refusals(kind)
        with self.volume(kind, cluster, mebibytes) as volume:
            # FAT32 is not mounted here: --target names the kind, tmpfs lends its free space.
            where = ["--target", "%s:%d" % (kind, cluster), "--fits", self.trees] \
                if kind == "fat32" else ["--fits", volume.mount_point]
            report = cli_json(*where, tree, status=3 if expected else 0)
            self.check_hidden(report)
            answer = report["fits"]
            self.assertEqual(not expected, answer["fits"], answer)
            self.check_named(answer, "refused", expected, tree)
            text = cli(*where, tree)
            self.assertEqual(3 if expected else 0, text.returncode, text.stderr)
            # With room enough, the reasons may follow the answer in words of their own.
            self.assertIn("\npasst nicht" if expected else "\npasst: ", text.stdout)
            for item in answer["refused"]:
                self.assertIn(item["example"], text.stdout + text.stderr,
                              "the text does not name %s" % item)
            status, said = self.copy(volume, tree)
            if expected:
                self.assertNotEqual(0, status, "%s took the whole tree: %s" % (kind, said))
        if not expected:
            self.assertEqual(0, status, said)


class Inodes(unittest.TestCase):
    """ext4 makes its inodes once: a volume with bytes to spare but too few inodes takes no
    more files, and --fits says so."""

    def test_fits_counts_the_inodes_of_ext4(self):
        scratch = tempfile.mkdtemp(prefix="vorkanth-inodes-")
        self.addCleanup(shutil.rmtree, scratch, True)
        trees = tempfile.mkdtemp(prefix="vorkanth-inodes-trees-", dir="/dev/shm")
        self.addCleanup(shutil.rmtree, trees, True)
        for files, fits in [(40, True), (200, False)]:
            tree = os.path.join(trees, "viele-%d" % files)
            os.makedirs(tree)
            for i in range(files):
                open(os.path.join(tree, "datei-%03d" % i), "w").close()
            # 128 inodes, of which the fresh volume uses 11 and root's reserve a few.
            with KINDS["ext4"](scratch, "ext4", 4096, 16, ["-m", "0", "-N", "128"]) as volume:
                with self.subTest(files=files):
                    report = cli_json("--fits", volume.mount_point, tree,
                                      status=0 if fits else 3)["fits"]
                    self.assertEqual(files + 1, report["needed_inodes"])
                    self.assertEqual(fits, report["fits"], report)
                    self.assertLess(report["needed_bytes"], report["free_bytes"])
                    text = cli("--fits", volume.mount_point, tree).stdout
                    self.assertEqual(not fits, "freie Inodes" in text, text)
                    status, said = volume.try_copy(tree)
                    self.assertEqual(fits, status == 0, said[-300:])


def add_cases():
    for kind, cluster, mebibytes in CASES:
        for part, check in (("a_target", Copies.check_target), ("b_fits", Copies.check_fits),
                            ("c_whole_tree", Copies.check_whole_tree)):
            name = "test_%s_%s_%d" % (part, kind.replace("-", "_"), cluster)
            setattr(Copies, name, lambda self, c=check, k=kind, s=cluster, m=mebibytes:
                    c(self, k, s, m))


add_cases()

if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    exit_if_cannot_make("copies_test.py", [kind for kind, _, _ in CASES])
    unittest.main(verbosity=2)
