#ifndef _WIN32

#include "platform/posix_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

int ReadListedEntry(int folder, const char *name, unsigned char listedType, ListedEntry *entry)
{
    entry->type = listedType;
    entry->hidden = name[0] == '.';
    entry->size = 0;
    entry->links = 1;
    entry->device = 0;
    entry->inode = 0;
    if (listedType != DT_UNKNOWN && !(listedType == DT_REG && !entry->hidden)) {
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
    entry->type = S_ISREG(status.st_mode)   ? DT_REG
                  : S_ISDIR(status.st_mode) ? DT_DIR
                  : S_ISLNK(status.st_mode) ? DT_LNK
                                            : DT_FIFO;
    if (entry->type == DT_REG && !entry->hidden) {
        entry->size = (uint64_t)status.st_size;
        entry->links = status.st_nlink;
        entry->device = status.st_dev;
        entry->inode = status.st_ino;
    }
    return 1;
}

#endif
