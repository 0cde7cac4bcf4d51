#ifndef _WIN32

#include "platform/posix_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

static unsigned char TypeOf(mode_t mode)
{
    return S_ISREG(mode) ? DT_REG : S_ISDIR(mode) ? DT_DIR : S_ISLNK(mode) ? DT_LNK : DT_FIFO;
}

// What a link names, followed to its end: a file (with its size), a folder, a special file, or
// nothing there is.
static void ReadLinkTarget(int folder, const char *name, ListedEntry *entry)
{
    struct stat target;
    if (fstatat(folder, name, &target, 0) != 0) {
        entry->linkTarget = 0;
        return;
    }
    entry->linkTarget = TypeOf(target.st_mode);
    if (entry->linkTarget == DT_REG)
        entry->targetSize = (uint64_t)target.st_size;
}

int ReadListedEntry(int folder, const char *name, unsigned char listedType, int asked,
                    ListedEntry *entry)
{
    entry->type = listedType;
    entry->hidden = name[0] == '.';
    entry->size = 0;
    entry->held = 0;
    entry->links = 1;
    entry->device = 0;
    entry->inode = 0;
    entry->linkLength = 0;
    entry->linkTarget = 0;
    entry->targetSize = 0;
    int readFile = listedType == DT_REG && (!entry->hidden || (asked & ListHidden));
    int readLink = listedType == DT_LNK && (asked & ListLinkTargets);
    if (listedType != DT_UNKNOWN && !readFile && !readLink) {
        if (listedType != DT_DIR && listedType != DT_LNK && listedType != DT_REG)
            entry->type = DT_FIFO;
        return 1;
    }
    // fstatat rather than statx with a mask of size and type alone: both take the same path
    // through the kernel (lookup of the name, then the file system's getattr, which fills every
    // field either way), so the mask saves nothing measurable, and fstatat needs no fallback
    // on kernels older than statx.
    struct stat status;
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    entry->type = TypeOf(status.st_mode);
    if (entry->type == DT_REG && (!entry->hidden || (asked & ListHidden))) {
        entry->size = (uint64_t)status.st_size;
        entry->held = (uint64_t)status.st_blocks * 512;
        entry->links = status.st_nlink;
        entry->device = status.st_dev;
        entry->inode = status.st_ino;
    }
    if (entry->type == DT_LNK && (asked & ListLinkTargets)) {
        entry->linkLength = (uint64_t)status.st_size;
        ReadLinkTarget(folder, name, entry);
    }
    return 1;
}

#endif
