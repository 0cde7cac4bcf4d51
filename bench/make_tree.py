"""Makes the benchmark's folder tree, the same one every time for the same size.

    make_tree.py FOLDER ENTRIES

FOLDER must not exist yet. About one entry in fifty is a folder, up to MAX_DEPTH levels deep;
some folders stay empty, some names start with "." (files and folders), and the files have
sizes from 0 bytes to a few MiB, made by truncation so they take no space on disk.
Prints one line: entries, folders, files, and the raw total the survey must find (the sizes
of the regular files whose own name does not start with ".").
"""
import os
import random
import sys

SEED = 7               # the tree is a function of the seed and the entry count alone
FILES_PER_FOLDER = 49  # one entry in fifty is a folder
MAX_DEPTH = 12         # levels below the root
EMPTY_SHARE = 0.03     # folders that get no files
DOT_SHARE = 0.03       # names that start with "."
ZERO_SHARE = 0.08      # empty files
LARGEST_BITS = 22      # sizes up to 4 MiB, spread evenly over their logarithm


def main():
    root, entries = sys.argv[1], int(sys.argv[2])
    rng = random.Random(SEED)  # random() alone: its sequence is the same in every Python
    folder_count = max(1, entries // (FILES_PER_FOLDER + 1))
    file_count = entries - folder_count

    os.makedirs(root)
    folders = [("", 0)]  # relative path, depth; the root itself is not an entry
    for number in range(folder_count):
        while True:
            parent, depth = folders[int(rng.random() * len(folders))]
            if depth < MAX_DEPTH:
                break
        name = ("." if rng.random() < DOT_SHARE else "") + "d%d" % number
        path = os.path.join(parent, name)
        os.mkdir(os.path.join(root, path))
        folders.append((path, depth + 1))

    filled = [path for path, _ in folders if rng.random() >= EMPTY_SHARE]
    expected = 0
    for number in range(file_count):
        folder = filled[int(rng.random() * len(filled))]
        hidden = rng.random() < DOT_SHARE
        name = ("." if hidden else "") + "f%d.bin" % number
        if rng.random() < ZERO_SHARE:
            size = 0
        else:
            size = int(2 ** (rng.random() * LARGEST_BITS))
        descriptor = os.open(os.path.join(root, folder, name), os.O_WRONLY | os.O_CREAT, 0o644)
        os.ftruncate(descriptor, size)
        os.close(descriptor)
        if not hidden:
            expected += size

    print(folder_count + file_count, folder_count, file_count, expected)


if __name__ == "__main__":
    main()
