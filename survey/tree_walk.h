// The text front end's own walk on POSIX systems: the same totals as SurveyFolder, by the same
// per-entry accounting and rules (dot-named files hidden, folders and links count 0, links
// never followed, every folder walked), without SurveyFolder's limits: folders are opened
// relative to their parent, so neither the length of a path nor the depth of a tree matters;
// the open descriptors stay far below the process's limit; several threads share the work.
// Unlike SurveyFolder, it counts a file with several names (hard links) once, unless asked
// not to: the space such a file takes is taken once.
#ifndef VORKANTH_SURVEY_TREE_WALK_H
#define VORKANTH_SURVEY_TREE_WALK_H

#ifndef _WIN32

#include <stdint.h>

typedef struct {
    int jobs;            // threads that walk (the calling thread waits for them, telling the
                         // progress)
    int oneFileSystem;   // folders on another device than the start count, but are not walked
    int eachHardLink;    // every name of a file with several (hard links) counts its size, as
                         // SurveyFolder counts them; else only the first name met does
} TreeWalkOptions;


// The number of processors this process may run on, at least 1.
int AvailableProcessors(void);

// Surveys the tree below path, a folder, and replaces AllocationTotals and SurveySkips with
// its results. Paths of examples begin with path as given, less trailing separators.
void SurveyTree(const char *path, const TreeWalkOptions *options);

#endif

#endif
