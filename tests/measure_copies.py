"""What a copy carries beyond plain files and folders, measured on freshly made volumes: hard
links, symbolic links, special files, sparse files, hidden names, names a format refuses, and
the order in which a copy fills NTFS's indexes. Run by hand, as root, when the models of
--target, --fits and --image are to be checked against the file systems of this machine; not a
test that ctest runs (it needs loop devices, mounts and FUSE, and takes some minutes).

Each volume is made as tests/volume_images.py makes it (FAT32 written by mcopy -s without a
mount; exFAT by exfat-fuse on a loop device; NTFS by ntfs-3g; ext4 loop-mounted) and filled by
that format's usual copier: mcopy -s, cp -r (or cp -a, which keeps hard links), or for ext4
images mke2fs -d. The trees are made on tmpfs, where cp -r copies a folder's entries in the
order they were made (their inode numbers) and mcopy in the listing's order, the newest first.
A cost is the drop of free space with the entries against the same tree without them.

    measure_copies.py [QUESTION...]     QUESTION: ntfs-entries ntfs-symlinks ntfs-order
                                                  ext4-entries ext4-inline-symlinks
                                                  ext4-folders names fat-limits
"""
import contextlib
import os
import random
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from volume_images import KINDS, Fat32Volume, run  # noqa: E402

MTOOLS_ENV = Fat32Volume.ENV
C_ENV = dict(os.environ, LC_ALL="C")


# ---------------------------------------------------------------------------------------------
# Trees and copies

def write(path, size, byte=b"x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(byte * size)


def sparse(path, size, data):
    """A file of size bytes that holds data bytes at its start and a hole after them."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(b"d" * data)
        out.truncate(size)


def unix_socket(path):
    with contextlib.closing(socket.socket(socket.AF_UNIX)) as sock:
        sock.bind(path)


def copier_command(copier, tree, volume):
    if copier == "mcopy":
        return ["mcopy", "-s", "-i", volume.image, tree, "::/"], MTOOLS_ENV
    return ["cp", "-" + copier.split("-")[1], tree, volume.mount_point + "/"], C_ENV


def copy(copier, tree, volume, timeout=600):
    """Copies tree onto the volume; returns (exit status, what the copier said)."""
    argv, env = copier_command(copier, tree, volume)
    try:
        result = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                timeout=timeout)
    except subprocess.TimeoutExpired:
        return "timeout", "no end after %d s" % timeout
    return result.returncode, result.stdout.strip()


@contextlib.contextmanager
def scratch_dirs():
    trees = tempfile.mkdtemp(prefix="vorkanth-copies-trees-", dir="/dev/shm")
    images = tempfile.mkdtemp(prefix="vorkanth-copies-images-")
    try:
        yield trees, images
    finally:
        shutil.rmtree(trees, ignore_errors=True)
        shutil.rmtree(images, ignore_errors=True)


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def drop(images, kind, cluster, mebibytes, tree, copier, look=None, inspect=None):
    """The drop of free space when copier copies tree onto a fresh volume, what the copier
    said, what look(volume) saw on the mounted volume, and what inspect(volume) found in the
    image afterwards (unmounted first for NTFS, whose tools read the image)."""
    with KINDS[kind](images, kind, cluster, mebibytes) as volume:
        before = volume.free()
        status, said = copy(copier, tree, volume)
        taken = before - volume.free()
        seen = look(volume) if look else None
        found = None
        if inspect:
            if volume.mounted:
                subprocess.run(["umount", volume.mount_point], check=True, timeout=120)
                volume.mounted = False
            found = inspect(volume)
    return taken, status, said, seen, found


# ---------------------------------------------------------------------------------------------
# NTFS structures, read from an unmounted image

def ntfsinfo(image, path=None, inode=None):
    argv = ["ntfsinfo", "-F", path] if path else ["ntfsinfo", "-i", str(inode)]
    return run(*argv, image).stdout


def allocated_sizes(info, name):
    """The allocated size of each non-resident attribute of that type in ntfsinfo's dump."""
    sizes, current = [], False
    for line in info.splitlines():
        if line.startswith("Dumping attribute"):
            current = line.split()[2] == name
        elif current and line.strip().startswith("Allocated size:"):
            sizes.append(int(line.split()[2]))
            current = False
    return sizes


def mft_records(image):
    """The MFT's allocated bytes and how many of its records are in use (its bitmap)."""
    allocated = sum(allocated_sizes(ntfsinfo(image, inode=0), "$DATA"))
    bitmap = ntfscat(image, 0, "BITMAP")
    used = sum(bin(byte).count("1") for byte in bitmap)
    return allocated, used


def ntfscat(image, inode, attribute, name=None):
    argv = ["ntfscat", "-f", "-i", str(inode), "-a", attribute]
    if name:
        argv += ["-n", name]
    return subprocess.run(argv + [image], check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=120).stdout


def path_inode(image, path):
    for line in ntfsinfo(image, path).splitlines():
        if line.startswith("Dumping Inode"):
            return int(line.split()[2])
    raise LookupError(path)


def index_blocks(image, path):
    """The index blocks a folder's $I30 uses: for each, the bytes of its entries (the end
    entry left out). Empty when the folder's index fits in its record."""
    inode = path_inode(image, path)
    try:
        allocation = ntfscat(image, inode, "INDEX_ALLOCATION", "$I30")
        bitmap = ntfscat(image, inode, "BITMAP", "$I30")
    except subprocess.CalledProcessError:
        return []
    blocks = []
    for number in range(len(allocation) // 4096):
        if not bitmap[number // 8] >> (number % 8) & 1:
            continue
        block = allocation[number * 4096:(number + 1) * 4096]
        if block[:4] != b"INDX":
            continue
        start, length, _ = struct.unpack_from("<III", block, 0x18)
        flags = block[0x18 + 12]
        end = 24 if flags & 1 else 16
        blocks.append(length - start - end)
    return blocks


def index_entry_bytes(name):
    """An $I30 entry: 16 bytes of header, the 66-byte $FILE_NAME and the name in UTF-16,
    rounded up to 8."""
    units = len(name.encode("utf-16-le")) // 2
    return (16 + 66 + 2 * units + 7) // 8 * 8


# ---------------------------------------------------------------------------------------------
# FAT32 folders, read from the image as mtools left it

class Fat32Image:
    def __init__(self, path):
        from volume_images import fat32_layout
        self.path = path
        self.layout = layout = fat32_layout(path)
        self.cluster = layout["sector"] * layout["sector_per_cluster"]
        self.data = (layout["reserved"] + layout["fats"] * layout["fat_sectors"]) * \
            layout["sector"]
        with open(path, "rb") as image:
            image.seek(layout["reserved"] * layout["sector"])
            raw = image.read(4 * (2 + layout["clusters"]))
        self.fat = struct.unpack("<%dI" % (len(raw) // 4), raw)

    def chain(self, first):
        clusters = []
        while 2 <= first < 0x0FFFFFF8:
            clusters.append(first)
            first = self.fat[first] & 0x0FFFFFFF
        return clusters

    def read_chain(self, first):
        with open(self.path, "rb") as image:
            parts = []
            for cluster in self.chain(first):
                image.seek(self.data + (cluster - 2) * self.cluster)
                parts.append(image.read(self.cluster))
        return b"".join(parts)

    def entries(self, first=None):
        """Each name in a folder: (long name or None, 8.3 name, attributes, 32-byte slots,
        first cluster, size); and the folder's clusters."""
        first = first or self.layout["root_cluster"]
        raw = self.read_chain(first)
        found, pieces, slots = [], [], 0
        for offset in range(0, len(raw), 32):
            entry = raw[offset:offset + 32]
            if entry[0] == 0:
                break
            if entry[0] == 0xE5:
                pieces, slots = [], 0
                continue
            slots += 1
            if entry[11] == 0x0F:
                pieces.append(entry[1:11] + entry[14:26] + entry[28:32])
                continue
            long_name = None
            if pieces:
                units = b"".join(reversed(pieces)).decode("utf-16-le")
                long_name = units.split("\0")[0]
            base, ext = entry[0:8].decode("cp850").rstrip(), entry[8:11].decode("cp850").rstrip()
            short = base + ("." + ext if ext else "")
            cluster = struct.unpack_from("<H", entry, 20)[0] << 16 | \
                struct.unpack_from("<H", entry, 26)[0]
            found.append((long_name, short, entry[11], slots, cluster,
                          struct.unpack_from("<I", entry, 28)[0]))
            pieces, slots = [], 0
        return found, len(self.chain(first))

    def folder(self, *names):
        """The first cluster of the folder at that path of long (or short) names."""
        first = self.layout["root_cluster"]
        for name in names:
            entries, _ = self.entries(first)
            first = next(entry[4] for entry in entries
                         if name == entry[0] or name.upper() == entry[1])
        return first


# ---------------------------------------------------------------------------------------------
# Question: what each kind of entry costs on NTFS

ENTRIES = 100


def ntfs_entry_kinds():
    """(label, copier, maker(folder, number) of one entry, or None for the baseline)."""
    def link(folder, i):
        os.link(os.path.join(folder, "f%03d" % i), os.path.join(folder, "e%03d" % i))

    def symlink(length):
        return lambda folder, i: os.symlink(("f%03d" % i).ljust(length, "/")
                                            if length > 4 else "f%03d" % i,
                                            os.path.join(folder, "e%03d" % i))

    def node(mode):
        return lambda folder, i: os.mknod(os.path.join(folder, "e%03d" % i), 0o644 | mode,
                                          os.makedev(8, i))

    return [
        ("baseline, cp -a", "cp-a", None),
        ("further name, cp -a", "cp-a", link),
        ("baseline, cp -r", "cp-r", None),
        ("further name, cp -r", "cp-r", link),
        ("symlink, 4-byte target", "cp-r", symlink(4)),
        ("symlink, 59-byte target", "cp-r", symlink(59)),
        ("symlink, 255-byte target", "cp-r", symlink(255)),
        ("symlink, 256-byte target", "cp-r", symlink(256)),
        ("symlink, 300-byte target", "cp-r", symlink(300)),
        ("symlink, 1000-byte target", "cp-r", symlink(1000)),
        ("symlink, 4000-byte target", "cp-r", symlink(4000)),
        ("dangling symlink", "cp-r",
         lambda folder, i: os.symlink("/nirgends/%03d" % i, os.path.join(folder, "e%03d" % i))),
        ("symlink to a folder", "cp-r",
         lambda folder, i: os.symlink(".", os.path.join(folder, "e%03d" % i))),
        ("FIFO", "cp-r", lambda folder, i: os.mkfifo(os.path.join(folder, "e%03d" % i))),
        ("socket", "cp-r",
         lambda folder, i: unix_socket(os.path.join(folder, "e%03d" % i))),
        ("character device", "cp-r", node(stat.S_IFCHR)),
        ("block device", "cp-r", node(stat.S_IFBLK)),
    ]


def ntfs_baseline_tree(trees):
    """A folder of ENTRIES files of 5000 bytes (two clusters each at 4 KiB, kept outside the
    record), named f000 on."""
    tree = fresh(os.path.join(trees, "t"))
    for i in range(ENTRIES):
        write(os.path.join(tree, "f%03d" % i), 5000)
    return tree


def ntfs_look(volume):
    """What the image holds: the MFT's allocated bytes, its records in use, and the bytes of
    the copied folder's index blocks."""
    mft, used = mft_records(volume.image)
    allocation = sum(allocated_sizes(ntfsinfo(volume.image, "/t"), "$INDEX_ALLOCATION"))
    return mft, used, allocation


def first_entry(volume):
    """What the copy made of the first added entry: its type letter and size, or absent."""
    probe = os.path.join(volume.mount_point, "t", "e000")
    if not os.path.lexists(probe):
        return "absent"
    status = os.lstat(probe)
    return stat.filemode(status.st_mode)[0] + "/%d" % status.st_size


def question_ntfs_entries(trees, images):
    print("NTFS, 4 KiB clusters: %d entries of each kind beside %d files of 5000 bytes; each "
          "against the baseline of its copier" % (ENTRIES, ENTRIES))
    print("%-28s %5s %10s %10s %8s %6s %7s %9s  %s" % (
        "entries", "copy", "drop", "per entry", "MFT", "in use", "index", "on volume",
        "copier said"))
    base = {}
    for label, copier, maker in ntfs_entry_kinds():
        tree = ntfs_baseline_tree(trees)
        if maker:
            for i in range(ENTRIES):
                maker(tree, i)
        taken, status, said, stored, found = drop(images, "ntfs", 4096, 64, tree, copier,
                                                  first_entry, ntfs_look)
        if maker is None:
            base[copier] = (taken,) + found
        b = base[copier]
        print("%-28s %5s %10d %10.1f %8d %6d %7d %9s  %s" % (
            label, copier, taken, (taken - b[0]) / ENTRIES, found[0] - b[1], found[1] - b[2],
            found[2] - b[3], stored, "%s %s" % (status, said[:60].replace("\n", " | "))),
            flush=True)
    # One sparse file: does cp keep its hole on ntfs-3g?
    tree = ntfs_baseline_tree(trees)
    sparse(os.path.join(tree, "sparse"), 5 << 30, 8192)
    taken, status, said, blocks, _ = drop(
        images, "ntfs", 4096, 64, tree, "cp-r",
        lambda volume: os.stat(os.path.join(volume.mount_point, "t", "sparse")).st_blocks * 512)
    print("%-28s %5s %10d %10.1f %8s %6s %7s %9s  %s" % (
        "sparse 5 GiB, 8 KiB data", "cp-r", taken, taken - base["cp-r"][0], "", "", "",
        blocks, "%s %s" % (status, said[:60])), flush=True)


def spans(numbers):
    """1,2,3,7,9,10 (steps of the smallest gap) as 1-3, 7, 9-10."""
    numbers = sorted(numbers)
    step = min((b - a for a, b in zip(numbers, numbers[1:])), default=1)
    runs = []
    for number in numbers:
        if runs and number - runs[-1][1] == step:
            runs[-1][1] = number
        else:
            runs.append([number, number])
    return ", ".join("%d" % a if a == b else "%d-%d" % (a, b) for a, b in runs)


def question_ntfs_symlink_records(trees, images):
    """Where ntfs-3g keeps a symbolic link's target (its Interix form: 8 bytes and the target
    in UTF-16), by the target's length, for names of 4 and of 40 units: in the link's record,
    resident in a second record (an attribute list in the first), or in clusters."""
    lengths = range(200, 480, 2)
    names = {(units, length): ("%d-%d-" % (units, length)).ljust(units, "n")
             for units in (4, 40) for length in lengths}
    tree = fresh(os.path.join(trees, "t"))
    for (units, length), name in names.items():
        os.symlink("z" * length, os.path.join(tree, name))

    def places(volume):
        for units in (4, 40):
            where = {}
            for length in lengths:
                info = ntfsinfo(volume.image, "/t/" + names[units, length])
                place = ("clusters" if allocated_sizes(info, "$DATA") else
                         "second record" if "$ATTRIBUTE_LIST" in info else "record")
                where.setdefault(place, []).append(length)
            print("name of %2d units: " % units + "; ".join(
                "%s: %s" % (place, spans(found)) for place, found in where.items()),
                flush=True)

    drop(images, "ntfs", 4096, 64, tree, "cp-r", inspect=places)


# ---------------------------------------------------------------------------------------------
# Question: how full NTFS's index blocks are after a copy, by the order it adds the names

INDEX_ROOM = 4096 - 64 - 16  # an index block less its header and end entry
LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"


def folder_names(count, style, seed=11):
    if style == "numbered":
        return ["datei-%05d-suffix.txt" % i for i in range(count)]
    rnd = random.Random(seed + count)
    names = set()
    while len(names) < count:
        names.add("".join(rnd.choice(LETTERS) for _ in range(rnd.randint(8, 40))))
    return sorted(names)


def ordered(names, order, seed=5):
    """The names in the order a copy is to add them. NTFS's collation is by upcased UTF-16
    units; these names are ASCII, so upcased Python order is the same."""
    names = sorted(names, key=lambda name: (name.upper(), name))
    if order == "reverse":
        return names[::-1]
    if order == "random":
        random.Random(seed + len(names)).shuffle(names)
    return names


def question_ntfs_order(trees, images):
    print("NTFS index blocks after cp -r, by the order of the copy (the order the names were "
          "made on tmpfs)")
    print("%-9s %7s %8s %8s %8s %7s %12s %12s %6s %6s" % (
        "names", "count", "order", "cluster", "blocks", "folder", "entry bytes",
        "in blocks", "fill", "least"))
    worst = {}
    for style in ("numbered", "random"):
        for cluster in (4096, 65536):
            tree = fresh(os.path.join(trees, "orders"))
            folders = []
            for count in (2000, 5000, 20000):
                for order in ("name", "reverse", "random"):
                    folder = os.path.join(tree, "%s-%d" % (order, count))
                    os.makedirs(folder)
                    names = ordered(folder_names(count, style), order)
                    for name in names:
                        open(os.path.join(folder, name), "wb").close()
                    folders.append((count, order, folder, names))
            with KINDS["ntfs"](images, "ntfs", cluster, 512) as volume:
                status, said = copy("cp-r", tree, volume)
                if status != 0:
                    raise RuntimeError("cp -r: %s %s" % (status, said))
                subprocess.run(["umount", volume.mount_point], check=True, timeout=120)
                volume.mounted = False
                for count, order, folder, names in folders:
                    path = "/orders/" + os.path.basename(folder)
                    blocks = index_blocks(volume.image, path)
                    allocated = sum(allocated_sizes(ntfsinfo(volume.image, path),
                                                    "$INDEX_ALLOCATION"))
                    entries = sum(index_entry_bytes(name) for name in names)
                    fill = sum(blocks) / (len(blocks) * INDEX_ROOM)
                    least = min(blocks) / INDEX_ROOM
                    key = (style, count)
                    worst[key] = min(worst.get(key, 1.0), fill)
                    print("%-9s %7d %8s %8d %8d %7d %12d %12d %6.3f %6.3f" % (
                        style, count, order, cluster, len(blocks), allocated, entries,
                        sum(blocks), fill, least), flush=True)
    print("worst fill over the orders: " + ", ".join(
        "%s %d: %.3f" % (style, count, fill) for (style, count), fill in sorted(worst.items())))


# ---------------------------------------------------------------------------------------------
# Question: what symbolic links, special files, hard links and sparse files take on ext4

def superblock(image):
    """The free blocks and inodes and the block size, as dumpe2fs reads them."""
    fields = {}
    for line in run("dumpe2fs", "-h", image).stdout.splitlines():
        key, _, value = line.partition(":")
        fields[key.strip()] = value.strip()
    return (int(fields["Free blocks"]), int(fields["Free inodes"]), int(fields["Block size"]))


def ext4_make_options(kind, cluster):
    features = ["-O", "inline_data"] if kind == "ext4-inline" else []
    return ["-q", "-F", "-t", "ext4", "-b", str(cluster)] + features


def ext4_filled(images, kind, cluster, mebibytes, tree, copier):
    """(blocks, inodes) that the tree takes on a fresh ext4 volume: filled by mke2fs -d (the
    tree's contents become the root's) or by cp -r onto the mounted volume; with what the
    copier said."""
    image = os.path.join(images, "ext4.img")
    with open(image, "wb") as out:
        out.truncate(mebibytes << 20)
    try:
        run("mke2fs", *ext4_make_options(kind, cluster), image)
        free_blocks, free_inodes, _ = superblock(image)
        if copier == "mke2fs-d":
            with open(image, "wb") as out:
                out.truncate(mebibytes << 20)
            result = subprocess.run(["mke2fs", *ext4_make_options(kind, cluster), "-d", tree,
                                     image], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True, timeout=600)
            status, said = result.returncode, result.stdout.strip()
        else:
            mount_point = os.path.join(images, "ext4-mount")
            os.makedirs(mount_point, exist_ok=True)
            run("mount", "-o", "loop", image, mount_point)
            try:
                result = subprocess.run(["cp", "-r", tree, mount_point + "/"], env=C_ENV,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, timeout=600)
                status, said = result.returncode, result.stdout.strip()
            finally:
                subprocess.run(["umount", mount_point], check=True, timeout=120)
                os.rmdir(mount_point)
        after_blocks, after_inodes, _ = superblock(image)
        return free_blocks - after_blocks, free_inodes - after_inodes, status, said
    finally:
        os.remove(image)


def ext4_entry_kinds():
    """(label, maker(folder, number) adding one entry beside file number, or None)."""
    def symlink(length):
        return lambda folder, i: os.symlink(("f%03d" % i).ljust(length, "/"),
                                            os.path.join(folder, "e%03d" % i))

    def links(names):
        def make(folder, i):
            for k in range(names - 1):
                os.link(os.path.join(folder, "f%03d" % i),
                        os.path.join(folder, "e%03d-%d" % (i, k)))
        return make

    return [
        ("baseline", None),
        ("symlink, 59-byte target", symlink(59)),
        ("symlink, 60-byte target", symlink(60)),
        ("symlink, 200-byte target", symlink(200)),
        ("FIFO", lambda folder, i: os.mkfifo(os.path.join(folder, "e%03d" % i))),
        ("file of 2 names", links(2)),
        ("file of 3 names", links(3)),
    ]


def question_ext4_entries(trees, images):
    print("ext4: %d entries of each kind beside %d files of 5000 bytes; blocks and inodes "
          "taken against the baseline" % (ENTRIES, ENTRIES))
    print("%-12s %6s %-9s %-26s %8s %8s %9s %8s  %s" % (
        "kind", "block", "copier", "entries", "blocks", "inodes", "per entry", "inodes/e",
        "copier said"))
    for kind, cluster in (("ext4", 1024), ("ext4", 4096), ("ext4-inline", 4096)):
        for copier in ("mke2fs-d", "cp-r"):
            base = None
            for label, maker in ext4_entry_kinds():
                tree = ntfs_baseline_tree(trees)
                if maker:
                    for i in range(ENTRIES):
                        maker(tree, i)
                blocks, inodes, status, said = ext4_filled(images, kind, cluster, 64, tree,
                                                           copier)
                if base is None:
                    base = (blocks, inodes)
                print("%-12s %6d %-9s %-26s %8d %8d %9.2f %8.2f  %s" % (
                    kind, cluster, copier, label, blocks - base[0], inodes - base[1],
                    (blocks - base[0]) / ENTRIES, (inodes - base[1]) / ENTRIES,
                    "%s %s" % (status, said[:60].replace("\n", " | "))), flush=True)
            # One sparse file of 5 GiB holding 8 KiB.
            tree = ntfs_baseline_tree(trees)
            sparse(os.path.join(tree, "sparse"), 5 << 30, 8192)
            blocks, inodes, status, said = ext4_filled(images, kind, cluster, 64, tree, copier)
            print("%-12s %6d %-9s %-26s %8d %8d %9s %8s  %s" % (
                kind, cluster, copier, "sparse 5 GiB, 8 KiB data", blocks - base[0],
                inodes - base[1], "", "", "%s %s" % (status, said[:60])), flush=True)


def question_ext4_inline_symlinks(trees, images):
    """The longest symbolic link target that mke2fs -d keeps in the inode on ext4 with
    inline_data (i_block and the system.data attribute), as the links' st_blocks say."""
    lengths = range(56, 200)
    tree = fresh(os.path.join(trees, "links"))
    for length in lengths:
        os.symlink("z" * length, os.path.join(tree, "l%03d" % length))
    image = os.path.join(images, "inline.img")
    mount_point = fresh(os.path.join(images, "inline"))
    with open(image, "wb") as out:
        out.truncate(64 << 20)
    try:
        run("mke2fs", *ext4_make_options("ext4-inline", 4096), "-d", tree, image)
        run("mount", "-o", "loop,ro", image, mount_point)
        try:
            inline = [length for length in lengths
                      if os.lstat(os.path.join(mount_point, "l%03d" % length)).st_blocks == 0]
        finally:
            subprocess.run(["umount", mount_point], check=True, timeout=120)
        print("ext4-inline (256-byte inodes), mke2fs -d: targets of %s bytes in the inode"
              % spans(inline), flush=True)
    finally:
        os.remove(image)
        os.rmdir(mount_point)


def question_ext4_folders(trees, images):
    """The blocks a folder of 20,000 names takes on ext4: the kernel (cp -r) makes it a hashed
    tree whose leaves fill differently with each volume's random hash seed; mke2fs -d writes it
    as a plain list of full blocks."""
    parent = fresh(os.path.join(trees, "p"))
    folder = os.path.join(parent, "viele")
    os.makedirs(folder)
    for i in range(20000):
        open(os.path.join(folder, "%05d-bild.jpg" % i), "wb").close()
    for kind, cluster in (("ext4", 1024), ("ext4", 4096), ("ext4-inline", 4096)):
        kernel = [ext4_filled(images, kind, cluster, 160, folder, "cp-r")[0]
                  for _ in range(5)]
        listed = ext4_filled(images, kind, cluster, 160, parent, "mke2fs-d")[0]
        print("%-12s %5d: cp -r on five volumes %s blocks; mke2fs -d %d blocks" % (
            kind, cluster, kernel, listed), flush=True)


# ---------------------------------------------------------------------------------------------
# Question: what FAT32 (mcopy -s), exFAT (cp -r onto exfat-fuse) and NTFS (cp -r onto ntfs-3g) do
# with names and entries they may not hold, and with hidden ones

def name_cases():
    """(label, maker(folder)): each case is a folder of its own, copied alone."""
    def files(*names):
        def make(folder):
            for name in names:
                write(os.path.join(folder, name), 1000)
        return make

    def with_target(make_link):
        def make(folder):
            write(os.path.join(folder, "ziel"), 1000)
            write(os.path.join(folder, "ordner", "drin"), 1000)
            make_link(folder)
        return make

    cases = [("character %r" % c, files("a%sb" % c)) for c in '"*:<>?\\|\x01\x1f\x7f']
    cases += [
        ("':' not after one letter", files("ab:c")),
        ("':' first", files(":anfang")),
        ("ends in a dot", files("punkt.")),
        ("ends in a blank", files("blank ")),
        ("begins with a blank", files(" blank")),
        ("case twins abc ABC", files("abc", "ABC")),
        ("case twins \u00c4 \u00e4", files("\u00c4", "\u00e4")),
        ("case twins \u03a9 \u03c9", files("\u03a9", "\u03c9")),
        ("case twins \u00df \u1e9e", files("\u00df", "\u1e9e")),
        ("name of 255 units", files("n" * 255)),
        ("name of 127 units, 254 bytes", files("\u00e4" * 127)),
        ("only a plain file", with_target(lambda folder: None)),
        ("symlink to a file", with_target(
            lambda folder: os.symlink("ziel", os.path.join(folder, "verweis")))),
        ("symlink to a folder", with_target(
            lambda folder: os.symlink("ordner", os.path.join(folder, "verweis")))),
        ("symlink outside the tree", with_target(
            lambda folder: os.symlink("/etc/hostname", os.path.join(folder, "verweis")))),
        ("dangling symlink", with_target(
            lambda folder: os.symlink("nirgends", os.path.join(folder, "verweis")))),
        ("FIFO", with_target(lambda folder: os.mkfifo(os.path.join(folder, "verweis")))),
        ("socket", with_target(lambda folder: unix_socket(os.path.join(folder, "verweis")))),
        ("character device", with_target(lambda folder: os.mknod(
            os.path.join(folder, "verweis"), 0o644 | stat.S_IFCHR, os.makedev(1, 3)))),
        ("file of 2 names", with_target(lambda folder: os.link(
            os.path.join(folder, "ziel"), os.path.join(folder, "verweis")))),
        ("hidden file and folder", with_target(lambda folder: (
            write(os.path.join(folder, ".versteckt"), 1000),
            write(os.path.join(folder, ".ordner", "datei"), 1000),
            write(os.path.join(folder, ".ordner", ".tief"), 1000)))),
    ]
    return cases


def shown(name):
    return name.encode("unicode_escape").decode("ascii") if name is not None else "-"


def fat32_stored(volume, case):
    image = Fat32Image(volume.image)
    try:
        first = image.folder(case)
    except StopIteration:
        return "folder absent"
    entries, clusters = image.entries(first)
    listing = []
    for long_name, short, attributes, slots, cluster, size in entries:
        if short in (".", ".."):
            continue
        inner = ""
        if attributes & 0x10:
            inner_entries, _ = image.entries(cluster)
            inner = "{%s}" % " ".join(shown(e[0] or e[1]) for e in inner_entries
                                      if e[1] not in (".", ".."))
        listing.append("%s=%s/%d slots/attributes %02x/%s%s" % (
            shown(long_name), short, slots, attributes, "d" if attributes & 0x10 else size,
            inner))
    return "%d cluster(s): %s" % (clusters, "; ".join(listing))


def mounted_stored(volume, case):
    folder = os.path.join(volume.mount_point, case)
    if not os.path.isdir(folder):
        return "folder absent"
    listing = []
    for name in sorted(os.listdir(folder)):
        status = os.lstat(os.path.join(folder, name))
        inner = ""
        if stat.S_ISDIR(status.st_mode):
            inner = "{%s}" % " ".join(shown(n) for n in
                                      sorted(os.listdir(os.path.join(folder, name))))
        listing.append("%s/%s%s" % (shown(name), stat.filemode(status.st_mode)[0]
                                    if not stat.S_ISREG(status.st_mode) else status.st_size,
                                    inner))
    return "; ".join(listing)


def question_names(trees, images):
    cases = name_cases()
    for kind, cluster, mebibytes, copier, stored in (
            ("fat32", 4096, 300, "mcopy", fat32_stored),
            ("exfat", 4096, 64, "cp-r", mounted_stored),
            ("ntfs", 4096, 64, "cp-r", mounted_stored)):
        print("%s, %d-byte clusters, copied by %s: each case a folder of its own, copied alone"
              % (kind, cluster, copier))
        with KINDS[kind](images, kind, cluster, mebibytes) as volume:
            for number, (label, maker) in enumerate(cases):
                case = "fall%02d" % number
                folder = fresh(os.path.join(trees, case))
                maker(folder)
                before = volume.free()
                status, said = copy(copier, folder, volume, timeout=20)
                taken = before - volume.free()
                print("  %-30s exit %-7s drop %6d  said: %s\n      stored: %s" % (
                    label, status, taken, shown(said.replace(folder, "SRC")
                                                .replace(volume.mount_point, "DST"))[:300],
                    stored(volume, case)), flush=True)
                shutil.rmtree(folder)
    try:
        os.mknod(os.path.join(trees, "n" * 256))
    except OSError as error:
        print("a name of 256 units: Linux (tmpfs) refuses it: %s" % error.strerror)


def question_fat_limits(trees, images):
    """How many 32-byte slots mcopy fills a FAT32 folder with: names of 255 units (20
    long-name slots and the 8.3 one each), "." and "..", and short names of one slot each:
    65,536 slots (the format's limit, which the kernel's vfat driver holds to), one past it,
    and far past it; and whether fsck.fat takes the folder."""
    for long_names, short_names in ((3120, 14), (3120, 15), (4500, 0)):
        tree = fresh(os.path.join(trees, "voll"))
        for i in range(long_names):
            open(os.path.join(tree, ("%04d" % i).ljust(255, "n")), "wb").close()
        for i in range(short_names):
            open(os.path.join(tree, "K%03d" % i), "wb").close()
        slots = 2 + long_names * 21 + short_names
        with KINDS["fat32"](images, "fat32", 4096, 300) as volume:
            status, said = copy("mcopy", tree, volume, timeout=600)
            image = Fat32Image(volume.image)
            entries, clusters = image.entries(image.folder("voll"))
            check = subprocess.run(["fsck.fat", "-n", volume.image], stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True)
        print("FAT32 folder of %d slots: mcopy exit %s, said %r; stored %d names in %d slots, "
              "%d clusters of 4 KiB; fsck.fat -n exit %d" % (
                  slots, status, said[:120], len(entries) - 2,
                  sum(entry[3] for entry in entries), clusters, check.returncode), flush=True)


QUESTIONS = {"ntfs-entries": question_ntfs_entries,
             "ntfs-symlinks": question_ntfs_symlink_records,
             "ntfs-order": question_ntfs_order,
             "ext4-entries": question_ext4_entries,
             "ext4-inline-symlinks": question_ext4_inline_symlinks,
             "ext4-folders": question_ext4_folders,
             "names": question_names,
             "fat-limits": question_fat_limits}


def main(names):
    if os.geteuid() != 0:
        sys.exit("measure_copies.py: needs root for loop devices and mounts")
    unknown = set(names) - set(QUESTIONS)
    if unknown:
        sys.exit("measure_copies.py: no such question: %s (known: %s)"
                 % (", ".join(sorted(unknown)), " ".join(QUESTIONS)))
    with scratch_dirs() as (trees, images):
        for name in names or QUESTIONS:
            print("\n== %s" % name, flush=True)
            QUESTIONS[name](trees, images)


if __name__ == "__main__":
    main(sys.argv[1:])
