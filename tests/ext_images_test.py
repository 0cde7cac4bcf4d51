"""vorkanth-cli --image ext2, ext3 and ext4 against mke2fs -d, which makes the image in a
file and fills it without root or a mount.

For each tree, each kind and each block size (and none, where mke2fs chooses by the size),
the image of the size --image answers is made with mke2fs -t KIND [-b SIZE] -d TREE: mke2fs
must succeed, and its block size must be the one told.
  - exact: a tree of what the model counts to the block (files of many sizes, deep folders, a
    folder of 1,500 names of one length, long names, links short and long, a file of three
    names, empty files and folders, a FIFO): an image one KiB smaller fails; rounded to whole
    MiB, one MiB smaller.
  - bounded: what the model counts no closer than a bound that holds in any case (a sparse
    file whose data lies nobody knows where, a folder of names of many lengths that mke2fs
    links in the order of their names, a file long enough to cross block groups, a file of
    zeros, which mke2fs leaves a hole): the answer holds, and is less than 1 % too large.
  - inodes: many empty files: the inodes decide, "limited_by" says so, and it is exact.
  - the settings mke2fs has built in (those of e2fsprogs itself, with orphan_file), given as
    the file MKE2FS_CONFIG names, which both read: exact.
  - those settings changed as a user may: where the model counts more than mke2fs then
    writes (inline data, folders without checksums), the image holds the folder; where it is
    not modelled (quota, extents on ext3) or mke2fs refuses (a feature it does not know, a
    kind the file lacks), no image, and the table says why.
It prints how much too large each answer is.

    ext_images_test.py CLI
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from volume_images import SKIPPED  # noqa: E402

CLI = None

KINDS = ["ext2", "ext3", "ext4"]
BLOCK_SIZES = [None, 1024, 2048, 4096]

# Data of no block of zeros (mke2fs writes none of those).
PATTERN = bytes((i * 7 + 1) % 251 for i in range(1 << 16))

# e2fsprogs 1.47.0's own mke2fs.conf, which mke2fs builds in: ext4 gets orphan_file.
BUILT_IN_CONF = """[defaults]
	base_features = sparse_super,large_file,filetype,resize_inode,dir_index,ext_attr
	default_mntopts = acl,user_xattr
	enable_periodic_fsck = 0
	blocksize = 4096
	inode_size = 256
	inode_ratio = 16384

[fs_types]
	ext3 = {
		features = has_journal
	}
	ext4 = {
		features = has_journal,extent,huge_file,flex_bg,metadata_csum,metadata_csum_seed,64bit,dir_nlink,extra_isize,orphan_file
	}
	small = {
		blocksize = 1024
		inode_ratio = 4096
	}
	floppy = {
		blocksize = 1024
		inode_ratio = 8192
	}
	big = {
		inode_ratio = 32768
	}
	huge = {
		inode_ratio = 65536
	}
"""


def write(path, size, data=PATTERN):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        for offset in range(0, size, len(data)):
            out.write(data[:min(len(data), size - offset)])


def build_exact(root):
    os.makedirs(root)
    for size in [0, 1, 59, 60, 1023, 1024, 1025, 4095, 4096, 4097, 70000, 300000]:
        write(os.path.join(root, "klein", "datei-%d" % size), size)
    write(os.path.join(root, "gross", "drei.bin"), 3 * (1 << 20) + 1)
    write(os.path.join(root, "gross", "zwoelf.bin"), 12_000_000)
    deep = root
    for level in range(20):
        deep = os.path.join(deep, "ebene-%02d" % level)
        write(os.path.join(deep, "d.txt"), 300 * level + 1)
    # More names than a block holds, all of one length, each a file with data.
    for number in range(1500):
        write(os.path.join(root, "viele", "eintrag-%05d" % number), number % 3000 + 1)
    names = ["n" * 255, "ü" * 127, "数" * 85, "kurz"]
    for name in names:
        write(os.path.join(root, "lang", name), 5000)
    os.makedirs(os.path.join(root, "verweise"))
    for length in [5, 59, 60, 61, 300]:
        os.symlink("z" * length, os.path.join(root, "verweise", "l%d" % length))
    write(os.path.join(root, "namen", "a"), 7000)
    os.makedirs(os.path.join(root, "namen", "unten"))
    os.link(os.path.join(root, "namen", "a"), os.path.join(root, "namen", "b"))
    os.link(os.path.join(root, "namen", "a"), os.path.join(root, "namen", "unten", "c"))
    for number in range(20):
        write(os.path.join(root, "leer", "leer-%02d" % number), 0)
    os.makedirs(os.path.join(root, "leer", "ordner"))
    os.mkfifo(os.path.join(root, "rohr"))
    return root


def build_bounded(root):
    os.makedirs(root)
    with open(os.path.join(root, "duenn.bin"), "wb") as out:
        for offset in (0, 24 << 20, (48 << 20) - 8192):
            out.seek(offset)
            out.write(PATTERN[:8192])
        out.truncate(48 << 20)
    for number in range(800):
        name = "b%04d-" % number + "x" * (number * 37 % 60) + ("L" * 170 if number % 97 == 0 else "")
        write(os.path.join(root, "gemischt", name), number * 131 % 5000 + 1)
    write(os.path.join(root, "dreissig.bin"), 30_000_000)
    write(os.path.join(root, "nullen.bin"), 100_000, bytes(1 << 16))
    return root


def build_inodes(root):
    os.makedirs(root)
    for folder in range(5):
        for number in range(500):
            write(os.path.join(root, "ordner-%d" % folder, "leer-%04d" % number), 0)
    write(os.path.join(root, "etwas.txt"), 3000)
    return root


# mke2fs.conf as a user may change it: (what, the change to the file built in, the kind, and
# either None, where the image must hold the folder (a little too large where the model counts
# more than mke2fs writes), or what the answer says where it gives none).
CHANGED_CONFS = [
    ("inline data", ("flex_bg,", "flex_bg,inline_data,"), "ext4", None),
    ("no folder checksums", ("metadata_csum,metadata_csum_seed,", ""), "ext4", None),
    ("128-byte inodes", ("inode_size = 256", "inode_size = 128"), "ext3", None),
    ("flex groups of 4", ("inode_ratio = 16384\n", "inode_ratio = 16384\n\tflex_bg_size = 4\n"),
     "ext4", None),
    ("quota", ("has_journal,extent", "has_journal,quota,extent"), "ext4",
     "verlangt quota, das hier nicht nachgebildet ist"),
    ("extents on ext3", ("features = has_journal\n", "features = has_journal,extent\n"), "ext3",
     "gibt diesem Typ extent oder metadata_csum"),
    ("a feature mke2fs does not know", ("dir_index", "dir_index,flink"), "ext2",
     "eine Eigenschaft, die mke2fs nicht setzt"),
    ("no section for ext4", ("ext4 = {", "ext9 = {"), "ext4", "kennt den Typ nicht"),
]


def answer(tree, kind, block, env, *options):
    asked = kind if block is None else "%s:%d" % (kind, block)
    result = subprocess.run([CLI, "--json", "--image", asked, *options, tree],
                            stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, timeout=300, env=env)
    if result.returncode != 0:
        raise AssertionError("vorkanth-cli --image %s: exit %d: %s" % (
            asked, result.returncode, result.stderr.strip()))
    return json.loads(result.stdout)["images"][0]


class ExtImages(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="vorkanth-ext-images-")
        cls.rows = []
        cls.conf = os.path.join(cls.scratch, "mke2fs.conf")
        with open(cls.conf, "w") as out:
            out.write(BUILT_IN_CONF)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)
        print("\n%-8s %-5s %6s %10s %7s %12s" % ("tree", "kind", "block", "KiB", "limit",
                                                 "too large"))
        for row in cls.rows:
            print("%-8s %-5s %6s %10d %7s %8d KiB" % row)

    def image_holds(self, tree, kind, block, kib, env):
        """Whether mke2fs -d fills an image of kib KiB with tree; its block size, or None."""
        image = os.path.join(self.scratch, "bild.img")
        if os.path.exists(image):
            os.remove(image)
        made = subprocess.run(["mke2fs", "-q", "-F", "-t", kind] +
                              ([] if block is None else ["-b", str(block)]) +
                              ["-d", tree, image, "%dk" % kib],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=300, env=env)
        size = None
        if made.returncode == 0:
            header = subprocess.run(["dumpe2fs", "-h", image], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True, timeout=60).stdout
            size = int(header.split("Block size:")[1].split()[0])
        os.remove(image)
        return size

    def least_holding(self, tree, kind, block, fails, holds, env):
        """The least size from fails (KiB, whose image does not hold tree) to holds (whose
        image does), halving the gap: how much too large holds is."""
        while holds - fails > 1:
            middle = (fails + holds) // 2
            if self.image_holds(tree, kind, block, middle, env):
                holds = middle
            else:
                fails = middle
        return holds

    def check(self, name, tree, exact, limited_by, inodes=None, env=None, kinds=KINDS,
              blocks=BLOCK_SIZES):
        for kind in kinds:
            for block in blocks:
                with self.subTest(tree=name, kind=kind, block=block):
                    told = answer(tree, kind, block, env)
                    self.assertIsNotNone(told["image_bytes"], told)
                    self.assertEqual(0, told["image_bytes"] % 1024, told)
                    self.assertEqual(limited_by, told["limited_by"], told)
                    if inodes is not None:
                        self.assertEqual(inodes, told["inodes"], told)
                    kib = told["image_bytes"] // 1024
                    made = self.image_holds(tree, kind, block, kib, env)
                    self.assertEqual(told["cluster_size"], made,
                                     "mke2fs -d failed at %d KiB, or chose another block "
                                     "size: %s" % (kib, told))
                    # Exact: a KiB less fails. Else less than 1 % too large.
                    below = kib - 1 if exact else kib * 99 // 100
                    held = self.image_holds(tree, kind, block, below, env)
                    least = kib
                    if held is None:
                        least = self.least_holding(tree, kind, block, below, kib, env)
                    self.rows.append((name, kind, block, kib, told["limited_by"], kib - least))
                    self.assertIsNone(held, "%d KiB hold it too: %s" % (below, told))

    def test_exact(self):
        tree = build_exact(os.path.join(self.scratch, "genau"))
        self.check("exact", tree, True, "space")
        # Rounded to whole MiB: the least such image holds it, a MiB less does not.
        for kind, block in [("ext4", None), ("ext2", 4096)]:
            with self.subTest(kind=kind, block=block, round="1M"):
                told = answer(tree, kind, block, None, "--image-round", "1M")
                self.assertEqual(0, told["image_bytes"] % (1 << 20), told)
                kib = told["image_bytes"] // 1024
                self.assertEqual(told["cluster_size"],
                                 self.image_holds(tree, kind, block, kib, None), told)
                self.assertIsNone(self.image_holds(tree, kind, block, kib - 1024, None), told)

    def test_bounded(self):
        self.check("bounded", build_bounded(os.path.join(self.scratch, "grenze")), False,
                   "space")

    def test_inodes(self):
        # Its files and folders, and the 11 inodes mke2fs takes itself (the root's among them).
        self.check("inodes", build_inodes(os.path.join(self.scratch, "inodes")), True,
                   "inodes", inodes=2501 + 5 + 11)

    def test_settings_built_into_mke2fs(self):
        env = dict(os.environ, MKE2FS_CONFIG=self.conf)
        self.check("built-in", build_exact(os.path.join(self.scratch, "eingebaut")), True,
                   "space", env=env, kinds=["ext4"], blocks=[None, 4096])


    def test_changed_settings(self):
        tree = os.path.join(self.scratch, "wenig")
        write(os.path.join(tree, "a.txt"), 5000)
        write(os.path.join(tree, "ordner", "b.bin"), 200_000)
        os.symlink("z" * 80, os.path.join(tree, "verweis"))
        for what, (old, new), kind, refused in CHANGED_CONFS:
            with self.subTest(what=what):
                self.assertIn(old, BUILT_IN_CONF)
                conf = os.path.join(self.scratch, "geaendert.conf")
                with open(conf, "w") as out:
                    out.write(BUILT_IN_CONF.replace(old, new, 1))
                env = dict(os.environ, MKE2FS_CONFIG=conf)
                told = answer(tree, kind, None, env)
                if refused is not None:
                    self.assertIsNone(told["image_bytes"], told)
                    # Why, as the table tells it in the image's row.
                    table = subprocess.run([CLI, "--image", kind, tree], stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, text=True, timeout=300,
                                           env=env).stdout
                    rows = [line for line in table.splitlines() if line.split()[:1] == [kind]]
                    self.assertEqual(1, len(rows), table)
                    self.assertIn("keines, ", rows[0])
                    self.assertIn(refused, rows[0])
                    continue
                kib = told["image_bytes"] // 1024
                self.assertEqual(told["cluster_size"],
                                 self.image_holds(tree, kind, None, kib, env), told)


def main():
    global CLI
    CLI = os.path.abspath(sys.argv.pop(1))
    if shutil.which("mke2fs") is None or shutil.which("dumpe2fs") is None:
        print("mke2fs and dumpe2fs are needed (e2fsprogs): skipped")
        sys.exit(SKIPPED)
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
