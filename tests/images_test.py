"""vorkanth-cli --image for the FAT formats against mkfs.fat and mcopy.

For each tree of TREES and each image its case asks for (fat12, fat16, fat32 and vfat, with
cluster sizes and without, where mkfs chooses one by the size): an image file of the size the
answer gives, made by mkfs.fat with its defaults (-F for the type but vfat, -s for a cluster
size asked for), and filled by mcopy -s with each entry of the folder, hidden ones too, at the
image's root, holds the folder, and its boot sector has the answer's cluster size; an image one
KiB smaller does not hold it (the fill runs out of room or of root entries, or mkfs refuses the
size). With --image-round 1M the same a MiB apart. Where no image holds the folder, the answer
says why, and an image as mkfs makes it shows the same. Needs no root: mtools writes the images
without a mount, and they are sparse files.

    images_test.py CLI
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import target_tree  # noqa: E402
from volume_images import SKIPPED, fill_fat_image  # noqa: E402

CLI = None

# mkfs.fat's options for each format, besides -s for a cluster size.
FAT_TYPE = {"fat12": ["-F", "12"], "fat16": ["-F", "16"], "fat32": ["-F", "32"], "vfat": []}


def build_mixed(root):
    """Odd and long names (at the root too, where FAT12's and FAT16's root folder counts their
    long-name entries), hidden files and a hidden folder, empty files and an empty folder, eight
    levels of folders, a folder of 300 entries, small files on both sides of 512 bytes and 4 KiB."""
    for i, name in enumerate(target_tree.NAMES):
        target_tree._write(os.path.join(root, name), [0, 1, 700, 5000][i % 4])
        for size in (1, 511, 512, 513, 4095, 4097):
            target_tree._write(os.path.join(root, "kleine Dateien", "s%d" % size, name), size)
    target_tree._write(os.path.join(root, ".versteckt"), 300)
    target_tree._write(os.path.join(root, ".konfig", "einstellungen.ini"), 2000)
    target_tree._write(os.path.join(root, "leer.txt"), 0)
    os.makedirs(os.path.join(root, "leerer Ordner"))
    deep = root
    for level in range(8):
        deep = os.path.join(deep, "Ebene %d" % level)
        target_tree._write(os.path.join(deep, "datei.txt"), 100 * level + 5)
    for i in range(300):
        target_tree._write(os.path.join(root, "viele", "eintrag-%03d.txt" % i), (i * 37) % 3000)


def build_tiny_files(root):
    """A thousand files of one byte in four folders: at 512 bytes a cluster a floppy's size
    holds them, at 2 KiB (mkfs's choice for the sizes around) only a larger image."""
    target_tree._write(os.path.join(root, "A.TXT"), 1)
    for i in range(1000):
        target_tree._write(os.path.join(root, "t%d" % (i % 4), "f%04d" % i), 1)


def build_root_of(slots):
    """A root folder of slots 32-byte entries: names of 20 characters (a short entry and two
    long-name entries each) and short ones."""
    def build(root):
        for i in range(slots // 3):
            target_tree._write(os.path.join(root, "Datei Nummer %03d.txt" % i), 100)
        for i in range(slots % 3):
            target_tree._write(os.path.join(root, "KURZ%d.TXT" % i), 100)
    return build


def build_large_file(root):
    """A file of 258 MiB (sparse here, written whole by mcopy): at 512 bytes a cluster its FAT32
    image would pass 260 MiB, where mkfs takes 4 KiB clusters."""
    os.makedirs(root)
    with open(os.path.join(root, "gross.bin"), "wb") as out:
        out.truncate(258 << 20)
    target_tree._write(os.path.join(root, "klein.txt"), 10)


# tree: its builder, the images asked for, --image-round (bytes).
TREES = {
    "gemischt": (build_mixed, ["fat12", "fat12:512", "fat12:4K", "fat16", "fat16:1K",
                               "fat16:16K", "fat32", "fat32:512", "fat32:4K", "vfat", "vfat:1K",
                               "vfat:32K"], 1024),
    "winzig": (build_tiny_files, ["fat12", "fat12:512", "fat16", "fat32", "vfat", "vfat:2K"],
               1024),
    "wurzel-512": (build_root_of(512), ["fat12", "fat16:4K", "fat32:512", "vfat"], 1024),
    # One root entry more than 512: FAT12 and FAT16 only with 32 KiB clusters and more (their
    # root folder fills a cluster), vfat only as FAT32, from 512 MiB.
    "wurzel-513": (build_root_of(513), ["fat12", "fat16", "vfat", "fat16:4K"], 1024),
    "gross": (build_large_file, ["fat32", "vfat"], 1024),
    "gemischt-1M": (build_mixed, ["fat12:4K", "fat16", "fat32:1K", "vfat:8K"], 1 << 20),
}


def survey(tree, images, round_bytes):
    argv = [CLI, "--json", "--image", ",".join(images)]
    if round_bytes != 1024:
        argv += ["--image-round", "%dK" % (round_bytes >> 10)]
    result = subprocess.run(argv + [tree], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError("%s: exit %d: %s" % (" ".join(argv), result.returncode,
                                                  result.stderr))
    return json.loads(result.stdout)["images"]


def boot_cluster_size(image):
    with open(image, "rb") as data:
        sector, per_cluster = struct.unpack_from("<HB", data.read(16), 11)
    return sector * per_cluster


class FatImages(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="vorkanth-images-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def tree(self, name):
        root = os.path.join(self.scratch, name)
        if not os.path.isdir(root):
            TREES[name][0](root)
        return root

    def fill(self, tree, asked, size):
        """Makes the image of size bytes as mkfs.fat makes it for asked ("fat16:4K") and
        fills it with mcopy -s; returns (what failed, or None, the image's cluster size)."""
        kind, _, cluster = asked.partition(":")
        image = os.path.join(self.scratch, "abbild.img")
        if os.path.exists(image):
            os.remove(image)
        mkfs = ["mkfs.fat", *FAT_TYPE[kind]]
        if cluster:
            mkfs += ["-s", str(self.cluster_bytes(cluster) // 512)]
        made = subprocess.run(mkfs + ["-C", image, str(size // 1024)], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=300)
        if made.returncode != 0:
            return "mkfs: " + made.stdout.strip().splitlines()[-1], None
        cluster_size = boot_cluster_size(image)
        try:
            return fill_fat_image(image, tree), cluster_size
        finally:
            os.remove(image)

    @staticmethod
    def cluster_bytes(text):
        return int(text[:-1]) << 10 if text.endswith("K") else int(text)

    def check_tree(self, name):
        _, images, round_bytes = TREES[name]
        tree = self.tree(name)
        answers = survey(tree, images, round_bytes)
        self.assertEqual([asked.split(":")[0] for asked in images],
                         [answer["file_system"] for answer in answers])
        for asked, answer in zip(images, answers):
            with self.subTest(tree=name, image=asked):
                size = answer["image_bytes"]
                if size is None:
                    self.check_no_image(tree, asked)
                    continue
                self.assertEqual(0, size % round_bytes, answer)
                failed, cluster_size = self.fill(tree, asked, size)
                self.assertIsNone(failed, "%s: %d bytes do not hold %s" % (asked, size, name))
                self.assertEqual(answer["cluster_size"], cluster_size, answer)
                failed, _ = self.fill(tree, asked, size - round_bytes)
                self.assertIsNotNone(failed, "%s: %d bytes, %d less than the answer, hold %s" % (
                    asked, size - round_bytes, round_bytes, name))

    def check_no_image(self, tree, asked):
        # The only folder here that no image holds has more root entries than 512: the answer
        # says so, and a large image of the format shows it.
        self.assertIn(asked, ("fat16:4K",), "no image for %s" % asked)
        text = subprocess.run([CLI, "--image", asked, tree], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=300).stdout
        self.assertIn("der Wurzelordner fasst nur 512 Einträge", text)
        failed, _ = self.fill(tree, asked, 64 << 20)
        self.assertIsNotNone(failed)
        self.assertIn("directory", failed)

    def test_mixed_tree(self):
        self.check_tree("gemischt")

    def test_tiny_files_fit_a_floppy_image(self):
        self.check_tree("winzig")

    def test_full_root_folder(self):
        self.check_tree("wurzel-512")

    def test_root_folder_one_entry_too_many(self):
        self.check_tree("wurzel-513")

    def test_large_file_passes_fat32s_first_cluster_size(self):
        self.check_tree("gross")

    def test_rounded_to_mebibytes(self):
        self.check_tree("gemischt-1M")


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    missing = [tool for tool in ("mkfs.fat", "fsck.fat", "mcopy", "mdir")
               if shutil.which(tool) is None]
    if missing:
        print("images_test.py: skipped: not installed: " + ", ".join(missing))
        raise SystemExit(SKIPPED)
    unittest.main(verbosity=2)
