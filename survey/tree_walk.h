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

#include "survey/survey.h"

// The most threads a walk takes: far beyond any gain, a bound for the arrays that hold them.
enum { MostJobs = 256 };

#ifndef _WIN32

typedef struct {
    int jobs;            // threads that walk (the calling thread waits for them, telling the
                         // progress)
    int oneFileSystem;   // folders on another device than the start count, but are not walked
    int eachHardLink;    // every name of a file with several (hard links) counts its size, as
                         // SurveyFolder counts them; else only the first name met does
} TreeWalkOptions;


// The number of processors this process may run on, at least 1.
int AvailableProcessors(void);

// Walks the tree below path, a folder, into survey, as survey asks, and replaces its results.
// Paths of examples begin with path as given, less trailing separators.
void SurveyTree(Survey *survey, const char *path, const TreeWalkOptions *options);

#endif

#endif
