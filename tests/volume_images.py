"""Volumes of each kind the tests format and fill: a sparse image made by that kind's mkfs
(defaults but the cluster size, and what mkfs_options add) and mounted, or for FAT32 written
without a mount; gone again on leaving. Each is filled by the copier its users take: cp -r onto
the mount, and for FAT32 mcopy -s. Shared by the tests that survey real file systems.

    with KINDS["exfat"](scratch, "exfat", 131072, 512) as volume: ...
"""
import os
import shutil
import struct
import subprocess
import tempfile

# The exit status of a test that cannot run here, which CTest counts as skipped
# (SKIP_RETURN_CODE in tests/CMakeLists.txt).
SKIPPED = 77


def run(*argv, **kwargs):
    return subprocess.run(argv, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=300, **kwargs)


class Volume:
    """A freshly made volume of one kind in a sparse image: made on entering, gone on leaving.
    free() is its free space in bytes as the file system counts it (every block not in use,
    what a copy takes included)."""

    def __init__(self, scratch, kind, cluster, mebibytes, mkfs_options=(), size=None):
        """A volume of mebibytes MiB, or of size bytes where that is given."""
        self.kind, self.cluster = kind, cluster
        self.mkfs_options = list(mkfs_options)
        self.image = os.path.join(scratch, "%s-%d.img" % (kind, cluster))
        self.mount_point = os.path.join(scratch, "%s-%d" % (kind, cluster))
        with open(self.image, "wb") as image:
            image.truncate(size if size is not None else mebibytes << 20)
        os.makedirs(self.mount_point)
        self.loop = None
        self.mounted = False

    def __enter__(self):
        try:
            self.make()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        if self.mounted:
            subprocess.run(["umount", self.mount_point], timeout=120)
            self.mounted = False
        if self.loop:
            subprocess.run(["losetup", "-d", self.loop], timeout=60)
            self.loop = None
        os.remove(self.image)
        os.rmdir(self.mount_point)

    def free(self):
        os.sync()
        status = os.statvfs(self.mount_point)
        return status.f_bfree * status.f_frsize

    def available(self):
        """What an ordinary user may still write there, as statvfs tells it (and --fits
        reads it)."""
        os.sync()
        status = os.statvfs(self.mount_point)
        return status.f_bavail * status.f_frsize

    def copy(self, tree):
        run("cp", "-r", tree, self.mount_point + "/")

    def try_copy(self, tree):
        """Copies tree as the copier of this kind does and returns its exit status and what it
        said (in English), failing or not."""
        result = subprocess.run(["cp", "-r", tree, self.mount_point + "/"],
                                env=dict(os.environ, LC_ALL="C"), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                timeout=600)
        return result.returncode, result.stdout

    def fill_to(self, free):
        """Writes filler files until at most free bytes are available, and less than a
        cluster fewer; further files, as a file's own records may take some of what it was
        given."""
        for number in range(4):
            surplus = self.available() - free
            if surplus < self.cluster:
                return
            self.write_filler("fueller%d" % number, surplus - surplus % self.cluster)
        raise AssertionError("%s: could not fill to %d bytes free, %d left" % (
            self.kind, free, self.available()))

    def write_filler(self, name, size):
        with open(os.path.join(self.mount_point, name), "wb") as out:
            chunk = bytes(1 << 20)
            left = size
            while left > 0:
                left -= out.write(chunk[:min(left, len(chunk))])


class Ext4Volume(Volume):
    def make(self):
        features = ["-O", "inline_data"] if self.kind == "ext4-inline" else []
        run("mkfs.ext4", "-q", "-F", "-b", str(self.cluster), *features, *self.mkfs_options,
            self.image)
        run("mount", "-o", "loop", self.image, self.mount_point)
        self.mounted = True


class ExfatVolume(Volume):
    def make(self):
        self.loop = run("losetup", "-f", "--show", self.image).stdout.strip()
        run("mkfs.exfat", "-c", str(self.cluster), *self.mkfs_options, self.loop)
        run("mount.exfat-fuse", self.loop, self.mount_point)
        self.mounted = True

    def copy(self, tree):
        # In English, so that a test can tell "No space left on device" from other failures.
        run("cp", "-r", tree, self.mount_point + "/", env=dict(os.environ, LC_ALL="C"))

    def copy_contents(self, tree):
        """The folder's contents into the volume's root, as an image is filled."""
        run("cp", "-r", tree + "/.", self.mount_point + "/", env=dict(os.environ, LC_ALL="C"))


class NtfsVolume(Volume):
    def make(self):
        run("mkntfs", "-q", "-F", "-Q", "-c", str(self.cluster), *self.mkfs_options,
            self.image)
        run("ntfs-3g", self.image, self.mount_point)
        self.mounted = True


class Fat32Volume(Volume):
    """FAT32 without a mount: mkfs.vfat formats the image, mtools writes it, and the free
    space is read from the FAT itself."""

    ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", LANG="C.UTF-8")

    def make(self):
        run("mkfs.vfat", "-F", "32", "-S", "512", "-s", str(self.cluster // 512),
            *self.mkfs_options, self.image)

    def free(self):
        # The free clusters counted in the first FAT itself (entries of 0 over the data
        # clusters), not the hint in the FSInfo sector, times the cluster size.
        layout = fat32_layout(self.image)
        with open(self.image, "rb") as image:
            image.seek(layout["reserved"] * layout["sector"])
            fat = image.read(4 * (2 + layout["clusters"]))
        entries = struct.unpack("<%dI" % (2 + layout["clusters"]), fat)
        free = sum(1 for entry in entries[2:] if entry & 0x0FFFFFFF == 0)
        return free * layout["sector"] * layout["sector_per_cluster"]

    # Without an image mounted, what a user may write is every free cluster.
    available = free

    def copy(self, tree):
        status, said = self.try_copy(tree)
        if status != 0:
            raise OSError("mcopy failed (%d): %s" % (
                status, said.strip() or "names that clash, or no room"))

    def copy_contents(self, tree):
        """The folder's contents into the image's root, as an image is filled."""
        failed = fill_fat_image(self.image, tree)
        if failed:
            raise OSError(failed)

    def try_copy(self, tree):
        # Without -D: a clash (two names that differ in case alone, "ü" and "Ü" among them)
        # would be renamed under -D a and so copied under other names than the survey saw;
        # here mcopy stops with status 1 and no message instead.
        result = subprocess.run(["mcopy", "-s", "-i", self.image, tree, "::/"], env=self.ENV,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=600)
        return result.returncode, result.stdout

    def write_filler(self, name, size):
        # mcopy reads a sparse file of that size from the scratch folder: zeros, written whole.
        with tempfile.TemporaryDirectory(dir=os.path.dirname(self.image)) as folder:
            source = os.path.join(folder, name)
            with open(source, "wb") as out:
                out.truncate(size)
            run("mcopy", "-i", self.image, source, "::/", env=self.ENV)


def fill_fat_image(image, tree):
    """Fills a FAT image with the folder's contents at its root, as mcopy -s of each entry
    writes them; returns what failed, or None. mcopy ends with status 0 where a folder found no
    free cluster to grow by, the entries it could not add lost: the image is checked by fsck.fat
    (which finds clusters that no entry holds), and its entries are counted."""
    env = Fat32Volume.ENV
    result = subprocess.run(["mcopy", "-s", "-i", image, *sorted(os.listdir(tree)), "::/"],
                            cwd=tree, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, timeout=600)
    if result.returncode != 0:
        return "mcopy failed (%d): %s" % (result.returncode, result.stdout.strip() or
                                          "names that clash, or no room")
    checked = subprocess.run(["fsck.fat", "-n", image], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, timeout=300)
    if checked.returncode != 0:
        return "mcopy: %s; fsck.fat: %s" % (result.stdout.strip(), " ".join(checked.stdout.split()))
    listed = len(run("mdir", "-/", "-b", "-a", "-i", image, "::/", env=env).stdout.splitlines())
    entries = sum(len(folders) + len(files) for _, folders, files in os.walk(tree))
    if listed != entries:
        return "mcopy wrote %d entries of %d" % (listed, entries)
    return None


def fat32_layout(image_path):
    """The layout that mkfs.vfat wrote in the boot sector of a FAT32 image."""
    with open(image_path, "rb") as image:
        boot = image.read(512)
    sector, per_cluster, reserved, fats = struct.unpack_from("<HBHB", boot, 11)
    total, fat_sectors, _, _, root = struct.unpack_from("<IIHHI", boot, 32)
    clusters = (total - reserved - fats * fat_sectors) // per_cluster
    return {"sector": sector, "sector_per_cluster": per_cluster, "reserved": reserved,
            "fats": fats, "total_sectors": total, "fat_sectors": fat_sectors,
            "root_cluster": root, "clusters": clusters}


KINDS = {"fat32": Fat32Volume, "exfat": ExfatVolume, "ntfs": NtfsVolume,
         "ext4": Ext4Volume, "ext4-inline": Ext4Volume}

# What making and filling each kind takes of the machine besides root; "loop" and "fuse" are
# the kernel's devices.
NEEDS = {"fat32": ["mkfs.vfat", "mcopy"],
         "exfat": ["losetup", "mkfs.exfat", "mount.exfat-fuse", "loop", "fuse"],
         "ntfs": ["mkntfs", "ntfs-3g", "fuse"],
         "ext4": ["mkfs.ext4", "mount", "loop"], "ext4-inline": ["mkfs.ext4", "mount", "loop"]}


def cannot_make(kinds):
    """Why volumes of these kinds cannot be made and mounted on this machine, or None."""
    if os.geteuid() != 0:
        return "loop devices and mounts need root"
    needs = {need for kind in kinds for need in NEEDS[kind]}
    missing = sorted(need for need in needs - {"loop", "fuse"} if shutil.which(need) is None)
    if missing:
        return "not installed: " + ", ".join(missing)
    if "fuse" in needs and not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    # The kernel's own answer: a free loop device, made on demand where it can be.
    if "loop" in needs and subprocess.run(["losetup", "-f"], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL).returncode != 0:
        return "no loop device to be had"
    return None


def exit_if_cannot_make(program, kinds):
    """Ends the test program as skipped, saying why, where the volumes cannot be made."""
    reason = cannot_make(kinds)
    if reason:
        print("%s: skipped: %s" % (program, reason))
        raise SystemExit(SKIPPED)
