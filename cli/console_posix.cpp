#ifndef _WIN32

#include "cli/console.h"

#include <errno.h>
#include <stdio.h>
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

void SurveyWithWalk(Survey *survey, const char *path, int jobs, int oneFileSystem,
                    int eachHardLink)
{
    TreeWalkOptions options = {jobs, oneFileSystem, eachHardLink};
    SurveyTree(survey, path, &options);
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
