#ifdef _WIN32

#include "cli/console.h"

#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "survey/cluster_size.h"
#include "survey/folder_survey.h"

enum SurveyPathState CheckFolder(const char *path)
{
    return CheckSurveyPath(path);
}

int PathExists(const char *path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

void SurveyWithWalk(Survey *survey, const char *path, int jobs, int oneFileSystem,
                    int eachHardLink)
{
    (void)jobs;
    (void)oneFileSystem;
    (void)eachHardLink;
    WalkFolder(survey, path);
}

int WalkHasOptions(void)
{
    return 0;
}

int DefaultJobs(void)
{
    return 1;
}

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
    return QueryClusterSize(path);
}

void SystemErrorText(int code, char *text, int size)
{
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                                  (DWORD)code, 0, text, (DWORD)size, NULL);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == '.'))
        text[--length] = '\0';
    if (length == 0)
        snprintf(text, (size_t)size, "Fehler %d", code);
}

int PathIsFolder(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

SkipCause PathFailure(uint32_t error)
{
    SkipCause cause = CauseOfSystemError(error);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        cause.reason = ReasonVanished;
    return cause;
}

int NamesInUtf8(void)
{
    return 0; // the ANSI code page's bytes are letters (and the console takes no 8-bit controls)
}

#endif
