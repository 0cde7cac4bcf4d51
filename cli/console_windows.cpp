#ifdef _WIN32

#include "cli/console.h"

#include <io.h>
#include <windows.h>

#include "survey/folder_survey.h"

void PrepareConsole(void)
{
    // The console shows bytes in its own code page, the OEM one; the program writes the ANSI
    // one, UTF-8 where its manifest took effect.
    SetConsoleOutputCP(GetACP());
}

int IsTerminal(FILE *stream)
{
    return _isatty(_fileno(stream));
}

int TerminalColumns(FILE *stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE console = (HANDLE)_get_osfhandle(_fileno(stream));
    if (GetConsoleScreenBufferInfo(console, &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

uint32_t FolderClusterSize(const char *path)
{
    (void)path;
    return VolumeClusterSize;
}

int RawC1Controls(void)
{
    return 0; // the console takes no 8-bit controls; in Windows-1252 they are letters
}

#endif
