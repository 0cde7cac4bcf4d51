// The window's walk: a folder tree walked one level at a time with the platform's file search
// (260-byte patterns, one thread, recursion), every entry handed to the tally. SurveyFolder is
// the window's entry to it; the Windows text front end walks a Survey of its own with
// WalkFolder.
#ifndef VORKANTH_SURVEY_FOLDER_SURVEY_H
#define VORKANTH_SURVEY_FOLDER_SURVEY_H

#include <stdint.h>

#include "survey/survey.h"
#include "survey/tally.h"

// Paths and search patterns, terminator included. A folder whose pattern would not fit is not
// walked (its own entry still counts), so the walk never goes deeper than about 130 levels.
enum { PatternSize = 260 };

// The longest path the walk takes, in bytes, not counting one trailing separator: room for
// the separator and "*.*" within PatternSize.
enum { SurveyPathLimit = 255 };

static_assert(ExamplePathSize >= PatternSize + 256, "an example holds a pattern's folder and a name");

// The window's state of its last survey, each written only by SurveyFolder:
// the totals its table shows, all 0 until the first survey;
extern AllocationTotalsRecord AllocationTotals;
// the cluster size of the surveyed folder's volume, its marked row (0: the platform did not
// tell);
extern uint32_t VolumeClusterSize;
// 1 once a survey has started: the walk descends into subfolders only while it is set;
extern int Recurse;
// and the whole survey, for what the path field tells beside the totals: how many folders
// the total lacks.
extern Survey WindowSurvey;

// What one entry of a folder contributes to the survey.
typedef struct {
    char name[256];      // the entry's long name, zero-terminated
    char shortName[14];  // its generated short name, where the system made one; else empty
    uint32_t attributes; // FILE_ATTRIBUTE_* bits
    uint64_t size;       // size in bytes, the full 64 bits
} FolderEntry;

// The walk's own state, handed down its levels: the survey it fills, its one walker's tally,
// and where it is.
typedef struct {
    Survey *survey;
    SurveyTally tally;
    uint64_t folders;  // folders and admitted entries read so far, for the progress
    uint64_t entries;
    int nextDepth;     // depth below the start of the level walked next
    int parentBucket;  // the bucket of the level above it
    int levelBucket;   // the bucket of the level being walked; -1: none
    size_t startLength; // of the start folder's part of every pattern: what follows is the
                        // path below it, which the survey's exclude list matches
} PatternWalk;

// Whether a path can be surveyed, for the chooser, the drop and the text front end alike.
enum SurveyPathState {
    SurveyPathFits,     // a folder the survey can walk
    SurveyPathTooLong,  // longer than SurveyPathLimit bytes, not counting one trailing separator
    SurveyPathNoFolder, // names nothing, or something that is not a folder
    SurveyPathDenied,   // a folder the process may not list
};

// Only the length rule: SurveyPathFits or SurveyPathTooLong, without asking the system.
// The empty path does not fit either: it names no folder.
enum SurveyPathState SurveyPathLength(const char *path);

// The length rule, then a look at the folder itself: one listing opened and closed.
enum SurveyPathState CheckSurveyPath(const char *path);

// The file systems the window's target dialog offers, by their place in its list from 0; null
// past the last.
const FileSystemModel *WindowFileSystem(int index);

// The window's survey: walks path into WindowSurvey, then sets AllocationTotals from it and
// VolumeClusterSize from the folder's volume. The survey also counts every cluster size of
// each WindowFileSystem, for the target dialog.
void SurveyFolder(const char *path);

// Walks the tree below path into survey, as survey asks, and replaces its results. A path that
// SurveyPathLength refuses is not walked: the totals stay 0 and the skips count it as too long.
void WalkFolder(Survey *survey, const char *path);

// Walks the folder of a search pattern ("FOLDER" PATH_SEPARATOR "*.*") and every subfolder,
// adding their entries to the walk's tally.
void WalkPattern(PatternWalk *walk, const char *pattern);

// Walks the subfolder entry of the level whose pattern is given, unless it is "." or "..", or
// its pattern would not fit PatternSize (counted in the survey's skips). A name with "?", which
// the ANSI calls write for characters the code page cannot spell, is reached through the short
// name where the long one cannot be searched.
void DescendInto(PatternWalk *walk, const char *pattern, const FolderEntry *entry);

#endif
