// The volume of a path on Linux: the kernel's mount table names its file system; where it says
// only "fuseblk" (a file system driven by a program, as NTFS and exFAT are here), the device's
// own first sectors tell the kind and the cluster size.
#ifndef _WIN32

#include "survey/volume.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/posix_mounts.h"

// What a mount table line of the volume gives: its file system, source and mount point.
typedef struct {
    char fileSystem[32];
    char source[4096];
    char mountPoint[4096];
} VolumeMount;

// Finds the last mount of device in /proc/self/mountinfo: the one that covers the others.
static int FindMount(dev_t device, VolumeMount *found)
{
    FILE *table = fopen("/proc/self/mountinfo", "re");
    if (table == NULL)
        return 0;
    int matched = 0;
    char *line = NULL;
    size_t size = 0;
    while (getline(&line, &size, table) > 0) {
        unsigned major = 0, minor = 0;
        char mountPoint[4096];
        if (sscanf(line, "%*s %*s %u:%u %*s %4095s", &major, &minor, mountPoint) != 3)
            continue;
        if (makedev(major, minor) != device)
            continue;
        const char *dash = strstr(line, " - ");
        char fileSystem[32], source[4096];
        if (dash == NULL || sscanf(dash + 3, "%31s %4095s", fileSystem, source) != 2)
            continue;
        UnescapeMountField(mountPoint);
        UnescapeMountField(source);
        strcpy(found->fileSystem, fileSystem);
        strcpy(found->source, source);
        strcpy(found->mountPoint, mountPoint);
        matched = 1;
    }
    free(line);
    fclose(table);
    return matched;
}

// Reads the first VolumeSignatureSize bytes of a device into start, where the process may.
// Returns 0, or the errno of what failed.
static int ReadDeviceStart(const char *device, unsigned char *start)
{
    int descriptor = open(device, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    ssize_t read = pread(descriptor, start, VolumeSignatureSize, 0);
    int error = read < 0 ? errno : read != (ssize_t)VolumeSignatureSize ? EIO : 0;
    close(descriptor);
    return error;
}

// Whether the volume's root holds anything a freshly made volume does not.
static int HoldsMore(const char *mountPoint)
{
    static const char *const made[] = {".", "..", "lost+found", "System Volume Information"};
    DIR *folder = opendir(mountPoint);
    if (folder == NULL)
        return 0;
    int more = 0;
    for (struct dirent *entry; !more && (entry = readdir(folder)) != NULL;) {
        more = 1;
        for (const char *name : made)
            if (strcmp(entry->d_name, name) == 0)
                more = 0;
    }
    closedir(folder);
    return more;
}

int DescribeVolume(const char *path, VolumeFacts *facts, uint32_t *failure)
{
    memset(facts, 0, sizeof *facts);
    struct stat status;
    struct statvfs volume;
    if (stat(path, &status) != 0 || statvfs(path, &volume) != 0) {
        *failure = (uint32_t)errno;
        return 0;
    }
    facts->freeBytes = (uint64_t)volume.f_bavail * volume.f_frsize;
    if (volume.f_files > 0)
        facts->freeInodes = (uint64_t)volume.f_favail;
    strcpy(facts->fileSystem, "?");
    VolumeMount mount;
    if (!FindMount(status.st_dev, &mount))
        return 1;
    snprintf(facts->fileSystem, sizeof facts->fileSystem, "%s", mount.fileSystem);
    facts->used = HoldsMore(mount.mountPoint);
    // The device's own first sectors tell the kind and the cluster size; without them (no
    // right to read the device) the kernel's name of the kind and its allocation unit, which
    // these file systems report as their cluster size.
    unsigned char start[VolumeSignatureSize];
    snprintf(facts->device, sizeof facts->device, "%s", mount.source);
    int error = mount.source[0] == '/' ? ReadDeviceStart(mount.source, start) : ENOENT;
    facts->clusterSize = (uint32_t)volume.f_bsize;
    facts->model = ModelOfMount(mount.fileSystem, error == 0 ? start : NULL, &facts->clusterSize);
    if (facts->model == NULL)
        facts->clusterSize = 0;
    // Where only the device could have told (a file system driven by a program), why it did
    // not; for a kind no model knows, no device would have.
    if (facts->model == NULL && mount.source[0] == '/' && error != 0)
        facts->deviceError = error;
    return 1;
}

#endif
