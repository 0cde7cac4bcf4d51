// What the text front end needs of the system around it: the terminal, the folder, the walk
// and the volume. One file per platform implements it (console_posix.cpp,
// console_windows.cpp).
#ifndef VORKANTH_CLI_CONSOLE_H
#define VORKANTH_CLI_CONSOLE_H

#include <stdint.h>
#include <stdio.h>

#include "survey/folder_survey.h"
#include "survey/skips.h"
#include "survey/survey.h"

// Makes the console show what the program writes: on Windows its code page becomes the
// program's. Nothing elsewhere.
void PrepareConsole(void);

// Whether path can be surveyed here: on POSIX any folder the process may list, however long its
// path; on Windows what the window's survey takes (CheckSurveyPath).
enum SurveyPathState CheckFolder(const char *path);

// Whether anything at all is at path: a folder, a file, a link.
int PathExists(const char *path);

// The files with several names that the walks of one run counted, so that a file named in two
// of its folders counts once: on POSIX the walk's table, on Windows nothing (its walk counts
// every name). Zeroed before the first walk; FreeSharedLinks frees it.
typedef struct {
    void *table;
} SharedLinks;

void FreeSharedLinks(SharedLinks *links);

// Walks path into survey with this platform's walk: on POSIX the text front end's own (jobs
// threads; with oneFileSystem, folders on other devices are not walked; a file with several
// names counts once, or with eachHardLink at every name; links, where not null, is shared with
// the run's other walks), on Windows the window's (which counts every name; the four do not
// apply).
void SurveyWithWalk(Survey *survey, const char *path, int jobs, int oneFileSystem,
                    int eachHardLink, SharedLinks *links);

// A folder as the system knows it, whatever path leads there: its volume and its number there.
typedef struct {
    uint64_t volume;
    uint64_t file;
} FolderIdentity;

// The most folders FolderChain gives: a folder deeper below another is not seen inside it.
enum { MostChainFolders = 256 };

// The identities of the folder at path and of each folder above it up to its volume's root (or
// the system's), nearest first, in chain (MostChainFolders at most); their number, 0 where the
// folder cannot be reached.
int FolderChain(const char *path, FolderIdentity *chain);

// The folder's own name as its parent lists it (for "." the real one), in name (size bytes);
// the path itself where it has none, as the root.
void FolderOwnName(const char *path, char *name, int size);

// Whether this platform's walk takes --jobs, --one-file-system and --count-links, and the
// threads it uses unless told.
int WalkHasOptions(void);
int DefaultJobs(void);

// Whether stream goes to a terminal, and its width in columns (80 when it does not tell).
int IsTerminal(FILE *stream);
int TerminalColumns(FILE *stream);

// The cluster size whose row is marked for the folder at path, asked before the walk (the
// folder may be renamed while it is walked): on Windows the cluster size of the folder's drive,
// as the window finds it; on POSIX, where a drive root names no volume, the allocation unit of
// the folder's own file system, asked of the folder opened. 0 when the system does not tell.
uint32_t FolderClusterSize(const char *path);

// The system's own words for an error code of its own (errno on POSIX, GetLastError's on
// Windows), for the causes the program has no words of its own for.
void SystemErrorText(int code, char *text, int size);

// Whether names and the terminal are UTF-8 on this system (Linux): every byte that is no part of
// a UTF-8 character is then shown escaped, as it is no character there (and bytes 0x80 to 0x9F
// may act as 8-bit controls). On Windows names come in the ANSI code page, whose bytes are all
// characters there.
int NamesInUtf8(void);

// Whether path names a folder.
int PathIsFolder(const char *path);

// Why a path given on the command line cannot be reached, from the system's code (errno on
// POSIX, GetLastError's on Windows): ReasonVanished for a path to nothing.
SkipCause PathFailure(uint32_t error);

#endif
