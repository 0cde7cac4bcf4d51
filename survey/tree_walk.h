// The text front end's own walk on POSIX systems: the same totals as the window's walk
// (WalkFolder), by the same tally and rules (dot-named files hidden, folders and links count 0,
// links never followed, every folder walked), without its limits: folders are opened relative
// to their parent, so neither the length of a path nor the depth of a tree matters; the open
// descriptors stay far below the process's limit; several threads share the work. Unlike the
// window's walk, it counts a file with several names (hard links) once, unless asked not to:
// the space such a file takes is taken once.
#ifndef VORKANTH_SURVEY_TREE_WALK_H
#define VORKANTH_SURVEY_TREE_WALK_H

#include <stdint.h>
#include <sys/types.h>

#include "survey/survey.h"

// The most threads a walk takes: far beyond any gain, a bound for the arrays that hold them.
enum { MostJobs = 256 };

#ifndef _WIN32

// The files with more than one name counted so far, by device and inode, so that each counts
// once: an open-addressed table, doubled when half full. Files with one name, nearly all, never
// enter it. A walk keeps one of its own, or several walks share one that their caller keeps
// (zeroed before the first, then FreeLinkedFiles): a file named in two of their folders then
// counts in the first alone.
typedef struct {
    dev_t device;
    ino_t inode;
    int used;
} FileIdentity;

typedef struct {
    FileIdentity *slots;
    size_t size; // a power of two, or 0 before the first
    size_t used;
} LinkedFiles;

void FreeLinkedFiles(LinkedFiles *table);

typedef struct {
    int jobs;            // threads that walk (the calling thread waits for them, telling the
                         // progress)
    int oneFileSystem;   // folders on another device than the start count, but are not walked
    int eachHardLink;    // every name of a file with several (hard links) counts its size, as
                         // SurveyFolder counts them; else only the first name met does
    LinkedFiles *linkedFiles; // shared with other walks; null: the walk's own
} TreeWalkOptions;


// The number of processors this process may run on, at least 1.
int AvailableProcessors(void);

// Walks the tree below path, a folder, into survey, as survey asks, and replaces its results.
// Paths of examples begin with path as given, less trailing separators.
void SurveyTree(Survey *survey, const char *path, const TreeWalkOptions *options);

#endif

#endif
