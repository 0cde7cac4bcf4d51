#ifndef _WIN32

#include "cli/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/winapi.h"

void PrepareConsole(void)
{
}

int IsTerminal(FILE *stream)
{
    return isatty(fileno(stream));
}

int TerminalColumns(FILE *stream)
{
    struct winsize size;
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

uint32_t FolderClusterSize(const char *path)
{
    // The seam's free-space query takes any path of the file system, not only a root.
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    if (!GetDiskFreeSpaceA(path, &sectorsPerCluster, &bytesPerSector, NULL, NULL))
        return 0;
    return sectorsPerCluster * bytesPerSector;
}

int RawC1Controls(void)
{
    return 1; // terminals that take 8-bit controls read 0x9B as the start of a sequence
}

#endif
