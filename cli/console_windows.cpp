/*
 * Implements the console interface on Windows, mostly by handing over to the window's own survey
 * code: CheckSurveyPath decides what can be surveyed, WalkFolder does the walk, and
 * QueryClusterSize gives the cluster size. The walk options and the shared link table are ignored,
 * and WalkHasOptions reports 0, so a run counts every name of a file. Folder identities and names
 * come from the full path, cut back one separator at a time. A folder is opened only to read its
 * volume serial and file index.
 */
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

void FreeSharedLinks(SharedLinks *links)
{
    links->table = NULL;
}

void SurveyWithWalk(Survey *survey, const char *path, int jobs, int oneFileSystem,
                    int eachHardLink, SharedLinks *links)
{
    (void)jobs;
    (void)oneFileSystem;
    (void)eachHardLink;
    (void)links;
    WalkFolder(survey, path);
}

// The identity of the folder at path: its volume's serial number and its file index.
static int IdentityOf(const char *path, FolderIdentity *identity)
{
    // Opened with no access rights, only to ask its identity; FILE_FLAG_BACKUP_SEMANTICS is what
    // lets CreateFileA open a folder at all.
    HANDLE folder = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (folder == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION facts;
    int known = GetFileInformationByHandle(folder, &facts) != 0;
    CloseHandle(folder);
    identity->volume = facts.dwVolumeSerialNumber;
    identity->file = (uint64_t)facts.nFileIndexHigh << 32 | facts.nFileIndexLow;
    return known;
}

int FolderChain(const char *path, FolderIdentity *chain)
{
    // The folders above by the whole path, each cut at its last separator: "C:\a\b", "C:\a",
    // "C:\".
    char whole[MAX_PATH + 1];
    DWORD length = GetFullPathNameA(path, sizeof whole, whole, NULL);
    if (length == 0 || length >= sizeof whole)
        return 0;
    // Trailing separators are dropped, except the one of a drive root such as "C:\", whose length
    // is 3.
    while (length > 3 && (whole[length - 1] == '\\' || whole[length - 1] == '/'))
        whole[--length] = '\0';
    int count = 0;
    while (count < MostChainFolders && IdentityOf(whole, &chain[count])) {
        count++;
        char *cut = strrchr(whole, '\\');
        if (cut == NULL || cut[1] == '\0')
            break; // the root, "C:\"
        // For "C:\a\b" the chain takes "C:\a\b", then cuts to "C:\a"; the last separator is then
        // the first one, so it is kept to give "C:\", whose trailing separator ends the loop with
        // 3 folders.
        if (strchr(whole, '\\') == cut)
            cut[1] = '\0'; // the next is the root itself
        else
            *cut = '\0';
    }
    return count;
}

void FolderOwnName(const char *path, char *name, int size)
{
    char whole[MAX_PATH + 1];
    DWORD length = GetFullPathNameA(path, sizeof whole, whole, NULL);
    if (length == 0 || length >= sizeof whole) {
        snprintf(name, (size_t)size, "%s", path);
        return;
    }
    while (length > 3 && (whole[length - 1] == '\\' || whole[length - 1] == '/'))
        whole[--length] = '\0';
    const char *cut = strrchr(whole, '\\');
    if (cut == NULL || cut[1] == '\0')
        snprintf(name, (size_t)size, "%s", path);
    else
        snprintf(name, (size_t)size, "%s", cut + 1);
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
    // The width of the visible window: columns 0 to 119 give 120, and a redirected stream is no
    // console and gets 80.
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
    // Trims the line break and final period of the system's text so it fits inside the caller's
    // sentence; with no text at all, the code itself is given.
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
    // Both not-found codes become ReasonVanished, which the front end reports as a path to
    // nothing.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        cause.reason = ReasonVanished;
    return cause;
}

int NamesInUtf8(void)
{
    return 0; // the ANSI code page's bytes are letters (and the console takes no 8-bit controls)
}

#endif
