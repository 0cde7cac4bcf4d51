"""Measures what each case of data/model_cases.txt takes on freshly made volumes, for
model_table_test.cpp to hold the models' figures against. Run by hand, as root, to refresh
data/model_measured.tsv after the cases change; not a test that ctest runs (it needs loop
devices, mounts and FUSE, and the table it writes is committed).

For each case and each file system and cluster size of TARGETS the case's tree is built on
tmpfs, a sparse image is formatted and filled as tests/volume_images.py does (FAT32 written by
mcopy -s without a mount; exFAT by exfat-fuse on a loop device; NTFS by ntfs-3g; ext4
loop-mounted), and the drop of its free space after sync is recorded. On tmpfs every run
numbers and lists a folder's entries alike, so the copies add them in the same order each
time: cp -r in the order of their inode numbers, which is the order they were made, and
mcopy in the listing's, the newest first. (ext4 still differs from run to run where a folder
is a hashed tree: mkfs gives each volume a random hash seed.)

    measure_models.py [CASE...]

Without CASE every case is measured and the table written anew; with them only those cases'
rows are measured and replaced, the others kept.
"""
import datetime
import os
import platform
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import model_cases  # noqa: E402
from volume_images import KINDS  # noqa: E402

CASES = os.path.join(HERE, "data", "model_cases.txt")
MEASURED = os.path.join(HERE, "data", "model_measured.tsv")

# file system, cluster size, image MiB: each model at the cluster sizes the cases' edges lie
# at (512 bytes for FAT32's folders of 16 entries, 4 KiB for exFAT's of 128, 1 KiB for ext4's
# hashed folders) and at a large one; FAT32 needs 65,525 clusters, hence its sizes.
TARGETS = [
    ("fat32", 512, 40), ("fat32", 4096, 300), ("fat32", 32768, 2200),
    ("exfat", 4096, 64), ("exfat", 131072, 256),
    ("ntfs", 4096, 64), ("ntfs", 65536, 256),
    ("ext4", 1024, 64), ("ext4", 4096, 64),
    ("ext4-inline", 4096, 64),
]

# The Debian packages whose versions the table's header names.
PACKAGES = ["dosfstools", "mtools", "exfatprogs", "exfat-fuse", "ntfs-3g", "e2fsprogs",
            "fuse3"]


def package_version(name):
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", name],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.stdout.strip() if result.returncode == 0 else "not installed"


def measure(case, trees, scratch):
    """The rows (case, kind, cluster, bytes, the tree's fingerprint) of one case."""
    rows = []
    shape = model_cases.fingerprint(case.root)
    tree = model_cases.build(case.root, trees)
    try:
        for kind, cluster, mebibytes in TARGETS:
            if kind in case.left_out:
                continue
            with KINDS[kind](scratch, kind, cluster, mebibytes) as volume:
                before = volume.free()
                volume.copy(tree)
                rows.append((case.name, kind, cluster, before - volume.free(), shape))
            print("%-24s %-12s %6d %9d  %s" % rows[-1], flush=True)
    finally:
        shutil.rmtree(tree)
    return rows


def read_rows(path):
    rows = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            if line.startswith("#") or not line.strip():
                continue
            name, kind, cluster, measured, shape = line.rstrip("\n").split("\t")
            rows.append((name, kind, int(cluster), int(measured), shape))
    return rows


def write_rows(path, rows):
    with open(path, "w", encoding="utf-8") as table:
        table.write("# Measured by tests/measure_models.py: the drop of free space on a fresh "
                    "volume when the case's tree\n# was copied onto it, in bytes, and the "
                    "fingerprint of the tree that was measured.\n")
        table.write("# %s, Linux %s; %s\n" % (
            datetime.date.today().isoformat(), platform.release(),
            ", ".join("%s %s" % (name, package_version(name)) for name in PACKAGES)))
        table.write("# case\tfile system\tcluster size\tbytes\ttree\n")
        for row in rows:
            table.write("%s\t%s\t%d\t%d\t%s\n" % row)


def main(names):
    if os.geteuid() != 0:
        sys.exit("measure_models.py: needs root for loop devices and mounts")
    cases = model_cases.read_cases(CASES)
    unknown = set(names) - {case.name for case in cases}
    if unknown:
        sys.exit("measure_models.py: no such case: %s" % ", ".join(sorted(unknown)))
    chosen = [case for case in cases if not names or case.name in names]
    kept = [row for row in read_rows(MEASURED) if row[0] not in names] if names else []
    trees = tempfile.mkdtemp(prefix="vorkanth-model-cases-", dir="/dev/shm")
    scratch = tempfile.mkdtemp(prefix="vorkanth-model-volumes-")
    try:
        measured = [row for case in chosen for row in measure(case, trees, scratch)]
    finally:
        shutil.rmtree(trees, ignore_errors=True)
        shutil.rmtree(scratch, ignore_errors=True)
    order = {case.name: i for i, case in enumerate(cases)}
    write_rows(MEASURED, sorted(kept + measured, key=lambda row: order[row[0]]))


if __name__ == "__main__":
    main(sys.argv[1:])
