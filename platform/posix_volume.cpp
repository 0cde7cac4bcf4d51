// Volume and system queries over POSIX: the free-space query over statvfs, a version query
// that names no Windows family, and no devices at all.
#ifndef _WIN32

#include <string.h>
#include <sys/statvfs.h>

#include "platform/winapi.h"

// Bytes per sector reported for every file system; the sectors per cluster make up the rest.
enum { ReportedSectorSize = 512 };

// A platform id that is neither the Windows 95/98 family (1) nor the NT family (2).
enum { PosixPlatformId = 0x504F };

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA version)
{
    if (version == NULL || version->dwOSVersionInfoSize < sizeof *version)
        return FALSE;
    DWORD size = version->dwOSVersionInfoSize;
    memset(version, 0, sizeof *version);
    version->dwOSVersionInfoSize = size;
    version->dwPlatformId = PosixPlatformId;
    return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                              LPDWORD freeClusters, LPDWORD totalClusters)
{
    struct statvfs volume;
    if (statvfs(root != NULL ? root : "/", &volume) != 0)
        return FALSE;

    unsigned long unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    if (unit == 0)
        return FALSE;
    if (unit % ReportedSectorSize == 0) {
        *sectorsPerCluster = (DWORD)(unit / ReportedSectorSize);
        *bytesPerSector = ReportedSectorSize;
    } else {
        *sectorsPerCluster = 1;
        *bytesPerSector = (DWORD)unit;
    }
    if (freeClusters != NULL)
        *freeClusters = (DWORD)volume.f_bavail;
    if (totalClusters != NULL)
        *totalClusters = (DWORD)volume.f_blocks;
    return TRUE;
}

HANDLE WINAPI CreateFileA(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)
{
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI DeviceIoControl(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED)
{
    return FALSE;
}

BOOL WINAPI CloseHandle(HANDLE)
{
    return TRUE;
}

#endif
