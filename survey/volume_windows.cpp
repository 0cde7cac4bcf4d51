// The volume of a path on Windows: the volume's own answers, its file system's name, its
// cluster size and the free space the caller may use.
#ifdef _WIN32

#include "survey/volume.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

// Whether the volume's root holds anything a freshly formatted volume does not.
static int HoldsMore(const char *root)
{
    char pattern[MAX_PATH + 4];
    snprintf(pattern, sizeof pattern, "%s*", root);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern, &data);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int more = 0;
    do {
        const char *name = data.cFileName;
        more = strcmp(name, ".") != 0 && strcmp(name, "..") != 0 &&
               _stricmp(name, "System Volume Information") != 0 &&
               _stricmp(name, "$RECYCLE.BIN") != 0;
    } while (!more && FindNextFileA(search, &data));
    FindClose(search);
    return more;
}

int DescribeVolume(const char *path, VolumeFacts *facts, uint32_t *error)
{
    memset(facts, 0, sizeof *facts);
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
        *error = GetLastError();
        return 0;
    }
    strcpy(facts->fileSystem, "?");
    // The free space of a folder on the volume: the path's, or a file's own folder.
    char folder[MAX_PATH];
    snprintf(folder, sizeof folder, "%s", path);
    if (!(GetFileAttributesA(path) & FILE_ATTRIBUTE_DIRECTORY)) {
        char *last = strrchr(folder, '\\');
        if (last == NULL)
            last = strrchr(folder, '/');
        if (last != NULL)
            last[1] = '\0';
        else
            strcpy(folder, ".");
    }
    ULARGE_INTEGER available;
    if (GetDiskFreeSpaceExA(folder, &available, NULL, NULL))
        facts->freeBytes = available.QuadPart;
    char root[MAX_PATH];
    if (!GetVolumePathNameA(path, root, sizeof root))
        return 1;
    char name[MAX_PATH];
    if (GetVolumeInformationA(root, NULL, 0, NULL, NULL, NULL, name, sizeof name))
        snprintf(facts->fileSystem, sizeof facts->fileSystem, "%s", name);
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        facts->clusterSize = sectorsPerCluster * bytesPerSector;
    facts->used = HoldsMore(root);
    facts->model = ModelOfWindowsName(facts->fileSystem);
    return 1;
}

#endif
