// What --fits needs to know of a mounted volume: its file system, cluster size and free space.
// One file per platform implements it (volume_posix.cpp, volume_windows.cpp).
#ifndef VORKANTH_CLI_VOLUME_H
#define VORKANTH_CLI_VOLUME_H

#include <stdint.h>

#include "survey/models/file_system_model.h"

typedef struct {
    char fileSystem[32];          // as the system names it: "ext4", "fuseblk", "NTFS"
    const FileSystemModel *model; // the model of that kind; null where there is none
    uint32_t clusterSize;         // 0 where it cannot be told
    uint64_t freeBytes;           // what an ordinary user may still write
    uint64_t freeInodes;          // the files an ordinary user may still make; 0: no fixed
                                  // number (or not told)
    int used;                     // the volume holds more than a freshly made one
    char device[4096];            // the device it is on, where the system names one
    int deviceError;              // why its first sectors could not be read (errno); 0: read,
                                  // or not needed
} VolumeFacts;

// Describes the volume that holds path: a folder or a file on it, or its root. Returns 0 where
// path cannot be reached, with the system's code in *error (errno on POSIX, GetLastError's on
// Windows).
int DescribeVolume(const char *path, VolumeFacts *facts, uint32_t *error);

#endif
