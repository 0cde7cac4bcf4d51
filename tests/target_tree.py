"""The tree that the target volumes' tests copy: every shape that moves a model's figure.

Small files on both sides of the sizes that NTFS and ext4 keep inside their records, names
short and long, 8.3 and not, in capitals, small letters and mixed, beyond ASCII (within the
BMP, which mtools keeps), a folder of more than a thousand entries, empty files and folders,
nesting, and a few large files written in full (not sparse, so a copy takes their clusters).

    build_tree(root)         makes it under root (which must not exist); returns the raw total
    build_small_files(root)  ten thousand small files in fifty folders, for NTFS's records
"""
import os
import random

# Sizes around the limits: NTFS keeps a file in its record up to about 736 - 8-aligned(66 + 2u)
# bytes (648, 584 and 464 for names of 8, 40 and 100 units); ext4 with inline_data up to
# about 128 bytes.
SMALL_SIZES = [1, 59, 60, 61, 100, 127, 128, 129, 200, 463, 464, 465, 583, 584, 585, 647, 648,
               649, 700, 1000, 1023, 1024, 1025, 4095, 4096, 4097, 8191, 8193, 40000]

# No two names differ in case alone: FAT and exFAT would take them for one.
NAMES = [
    "A.TXT", "readme.txt", "GemischteSchreibung.txt", "KLEIN", "klein2", "x", "Bericht 2024.docx",
    "Größe-ä.txt", "数据文件.txt", "déjà vu.mp3", "a.b.c", "file.html", "UPPER.JPEG",
    "n" * 40, "Lang-" + "ü" * 35, "m" * 100, "Ω" * 100, "z" * 200,
]

LARGE = [("groß/eins.bin", 1 << 20), ("groß/drei.bin", 3 * (1 << 20) + 1),
         ("groß/zehn.bin", 10_000_000)]


def _write(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        block = bytes((i * 7 + 1) % 251 for i in range(65536))
        left = size
        while left > 0:
            out.write(block[:min(left, len(block))])
            left -= min(left, len(block))
    return size


def build_tree(root):
    os.makedirs(root)
    total = 0
    # Every name at several of the small sizes, one folder per size.
    for size in SMALL_SIZES:
        folder = os.path.join(root, "klein", "s%d" % size)
        for name in NAMES:
            total += _write(os.path.join(folder, name), size)
    # A folder of more than a thousand entries: files of 10 to 30 characters, a few folders.
    wide = os.path.join(root, "viele")
    for i in range(1200):
        name = "datei-%04d" % i + "-" * (i % 21) + ".dat"
        total += _write(os.path.join(wide, name), (i * 37) % 3000)
    for i in range(20):
        os.makedirs(os.path.join(wide, "ordner-%02d" % i))
    # Empty files and folders, and nesting.
    for i in range(30):
        total += _write(os.path.join(root, "leer", "leer-%02d.txt" % i), 0)
    os.makedirs(os.path.join(root, "leer", "leerer Ordner"))
    deep = root
    for level in range(8):
        deep = os.path.join(deep, "Ebene %d" % level)
        total += _write(os.path.join(deep, "datei.txt"), 100 * level + 5)
    for path, size in LARGE:
        total += _write(os.path.join(root, path), size)
    return total


def build_small_files(root, seed=7):
    """Ten thousand files of 0 to 2,000 bytes with names of 8 to 40 characters, made in no
    order of their names, over 50 folders: NTFS keeps some in their records, and its folders'
    indexes fill in no order, as a copy adds the files in the order they were made."""
    rnd = random.Random(seed)
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"
    folders = [os.path.join(root, "ordner%02d" % i) for i in range(50)]
    for folder in folders:
        os.makedirs(folder)
    block = bytes(range(256)) * 8
    for _ in range(10000):
        name = "".join(rnd.choice(letters) for _ in range(rnd.randint(8, 40)))
        with open(os.path.join(rnd.choice(folders), name), "wb") as out:
            out.write(block[:rnd.randint(0, 2000)])


if __name__ == "__main__":
    import sys
    print(build_tree(sys.argv[1]))
