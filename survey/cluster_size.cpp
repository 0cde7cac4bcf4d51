#include "survey/cluster_size.h"

#include <stddef.h>
#include <string.h>

#include "platform/winapi.h"

// The VWIN32 device's interface on the Windows 95/98 family: control code 6 runs an MS-DOS
// function with the registers of the block below.
enum { VWIN32_DIOC_DOS_DRIVEINFO = 6 };

// MS-DOS function Get_ExtFreeSpace: the free-space figures of a drive, by its root string.
enum { ExtGetFreeSpaceFunction = 0x7303 };

// The carry bit of reg_Flags, set by an MS-DOS function that failed.
enum { CarryFlag = 1 };

// The Windows 95/98 builds from this one on know Get_ExtFreeSpace (OEM Service Release 2).
enum { FirstExtendedBuild = 1001 };

typedef struct {
    DWORD reg_EBX;
    DWORD reg_EDX;
    DWORD reg_ECX;
    DWORD reg_EAX;
    DWORD reg_EDI;
    DWORD reg_ESI;
    DWORD reg_Flags;
} DIOC_REGISTERS;

typedef struct {
    WORD ExtFree_Size;
    WORD ExtFree_Level;
    DWORD ExtFree_SectorsPerCluster;
    DWORD ExtFree_BytesPerSector;
    DWORD ExtFree_AvailableClusters;
    DWORD ExtFree_TotalClusters;
    DWORD ExtFree_AvailablePhysSectors;
    DWORD ExtFree_TotalPhysSectors;
    DWORD ExtFree_AvailableAllocationUnits;
    DWORD ExtFree_TotalAllocationUnits;
    DWORD ExtFree_Rsvd[2];
} ExtGetDskFreSpcStruc;

static_assert(sizeof(DIOC_REGISTERS) == 28, "the register block is seven 32-bit registers");
static_assert(sizeof(ExtGetDskFreSpcStruc) == 44, "Get_ExtFreeSpace fills 44 bytes");
static_assert(sizeof(OSVERSIONINFOA) == 148, "the version record is 148 bytes");

// The registers carry 32-bit addresses: on 32-bit Windows, the only system with the device,
// that is the whole address.
static DWORD RegisterAddress(const void *address)
{
    return (DWORD)(uintptr_t)address;
}

static uint32_t QueryThroughDevice(const char *root)
{
    ExtGetDskFreSpcStruc record;
    record.ExtFree_Level = 0;

    HANDLE device = CreateFileA("\\\\.\\vwin32", 0, 0, NULL, 0, FILE_FLAG_DELETE_ON_CLOSE, NULL);

    DIOC_REGISTERS registers;
    memset(&registers, 0, sizeof registers);
    registers.reg_EDX = RegisterAddress(root);
    registers.reg_ECX = sizeof record;
    registers.reg_EAX = ExtGetFreeSpaceFunction;
    registers.reg_EDI = RegisterAddress(&record);
    registers.reg_Flags = CarryFlag; // a request the device leaves untouched counts as failed

    DWORD returned = 0;
    BOOL done = DeviceIoControl(device, VWIN32_DIOC_DOS_DRIVEINFO, &registers, sizeof registers,
                                &registers, sizeof registers, &returned, NULL);
    CloseHandle(device);

    if (!done || (registers.reg_Flags & CarryFlag))
        return 0;
    return record.ExtFree_SectorsPerCluster * record.ExtFree_BytesPerSector;
}

static uint32_t QueryFreeSpace(const char *root)
{
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD unused = 0; // free and total clusters, never read
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &unused, &unused))
        return 0;
    return (uint32_t)(sectorsPerCluster * bytesPerSector);
}

uint32_t QueryClusterSize(const char *path)
{
    if (path[0] == '\0')
        return 0;

    // The volume's root: the path's first three characters ("C:\"), taken as they stand.
    char root[4] = {0};
    for (int i = 0; i < 3 && path[i] != '\0'; i++)
        root[i] = path[i];

    OSVERSIONINFOA version;
    memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);

    uint16_t build = (uint16_t)(version.dwBuildNumber & 0xFFFF);
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && build >= FirstExtendedBuild)
        return QueryThroughDevice(root);
    return QueryFreeSpace(root);
}
