#ifndef _WIN32

#include "cli/console.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/winapi.h"
#include "survey/tree_walk.h"

enum SurveyPathState CheckFolder(const char *path)
{
    int descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        close(descriptor);
        return SurveyPathFits;
    }
    return errno == EACCES || errno == EPERM ? SurveyPathDenied : SurveyPathNoFolder;
}

int PathExists(const char *path)
{
    struct stat status;
    return lstat(path, &status) == 0;
}

void FreeSharedLinks(SharedLinks *links)
{
    if (links->table != NULL)
        FreeLinkedFiles((LinkedFiles *)links->table);
    free(links->table);
    links->table = NULL;
}

void SurveyWithWalk(Survey *survey, const char *path, int jobs, int oneFileSystem,
                    int eachHardLink, SharedLinks *links)
{
    TreeWalkOptions options = {jobs, oneFileSystem, eachHardLink, NULL};
    if (links != NULL) {
        if (links->table == NULL)
            links->table = calloc(1, sizeof(LinkedFiles));
        // Without memory for it, each walk keeps its own: a shared file counts twice, a total
        // too large rather than one short.
        options.linkedFiles = (LinkedFiles *)links->table;
    }
    SurveyTree(survey, path, &options);
}

int FolderChain(const char *path, FolderIdentity *chain)
{
    int count = 0;
    int descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    while (descriptor >= 0 && count < MostChainFolders && fstat(descriptor, &status) == 0) {
        FolderIdentity own = {(uint64_t)status.st_dev, (uint64_t)status.st_ino};
        if (count > 0 && chain[count - 1].volume == own.volume && chain[count - 1].file == own.file)
            break; // the root is its own parent
        chain[count++] = own;
        int parent = openat(descriptor, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(descriptor);
        descriptor = parent;
    }
    if (descriptor >= 0)
        close(descriptor);
    return count;
}

void FolderOwnName(const char *path, char *name, int size)
{
    char *real = realpath(path, NULL);
    const char *whole = real != NULL ? real : path;
    size_t length = strlen(whole);
    while (length > 1 && whole[length - 1] == '/')
        length--;
    size_t start = length;
    while (start > 0 && whole[start - 1] != '/')
        start--;
    if (start == length) // the root: no name of its own
        snprintf(name, (size_t)size, "%s", path);
    else
        snprintf(name, (size_t)size, "%.*s", (int)(length - start), whole + start);
    free(real);
}

int WalkHasOptions(void)
{
    return 1;
}

// The fewest walkers unless told, however few the processors: a walk of a cold cache waits on
// the disk now and then, and while one walker waits another can run. On 2 processors 3 to 32
// walkers took a cold tree 12 to 18 % faster than 2; warm, 8 cost at most 2 %, 12 and more up
// to 4 %. From 8 processors on, each has its own walker.
enum { LeastDefaultJobs = 8 };

int DefaultJobs(void)
{
    int processors = AvailableProcessors();
    return processors > LeastDefaultJobs ? processors : LeastDefaultJobs;
}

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
    int folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 0;
    struct statvfs volume;
    int asked = fstatvfs(folder, &volume);
    close(folder);
    if (asked != 0)
        return 0;
    unsigned long unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    return unit <= UINT32_MAX ? (uint32_t)unit : 0;
}

void SystemErrorText(int code, char *text, int size)
{
    snprintf(text, (size_t)size, "%s", strerror(code));
}

int NamesInUtf8(void)
{
    return 1;
}

int PathIsFolder(const char *path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

SkipCause PathFailure(uint32_t error)
{
    return CauseOfErrno((int)error);
}

#endif
