// The mounts a walk may meet below its start folder, from the system's table of this process's
// mounts (/proc/self/mountinfo on Linux): for telling a bind mount that shows again a folder
// the walk meets elsewhere in the tree.
#ifndef VORKANTH_PLATFORM_POSIX_MOUNTS_H
#define VORKANTH_PLATFORM_POSIX_MOUNTS_H

#ifndef _WIN32

#include <stdint.h>

typedef struct {
    uint64_t id;         // the system's mount ID
    uint64_t device;     // of the file system mounted (major and minor, as the table has them)
    const char *root;    // the folder of that file system shown at the mount point
    const char *point;   // where it is mounted
} MountEntry;

// The start folder's own mount and the mounts below the start folder.
typedef struct {
    MountEntry *entries;
    int count;
    char *text;          // the table's lines, which the entries' paths point into
    uint64_t startMount; // the ID of the start folder's own mount
    char *startRoot;     // the start folder's path in its file system
} MountTable;

// Reads the mounts below the start folder, open as descriptor (the folder, whole, resolved:
// a path with no links). Returns 0 where the system cannot tell (no table, or no mount IDs
// before Linux 5.8): then no mount is known to show a folder again.
int ReadMountTable(MountTable *table, int descriptor);
void FreeMountTable(MountTable *table);

// Whether the mount of ID mount, met below the start folder, shows a folder that a walk of
// the start folder also reaches through another mount (or its own file system): a bind mount
// of a folder inside the tree, to be walked once. With sameDevice, only mounts of the start
// folder's own file system are walked. Of two mounts that show the same folder, the one of
// the lower ID is the one walked.
int ShownElsewhere(const MountTable *table, uint64_t mount, int sameDevice);

// Undoes the escapes of a field of the mount table (\040 for a blank, \011, \012, \134) in
// place.
void UnescapeMountField(char *text);

// The mount ID of the open folder, or 0 where the system cannot tell.
uint64_t MountOf(int descriptor);

#endif

#endif
