// The folder survey: walks a folder tree and adds up what its entries would occupy at each
// cluster size of ClusterSizeTable.
#ifndef VORKANTH_SURVEY_FOLDER_SURVEY_H
#define VORKANTH_SURVEY_FOLDER_SURVEY_H

#include <stdint.h>

// Number of cluster sizes surveyed, 512 bytes to 64 KiB.
enum { ClusterSizeCount = 8 };

// Paths and search patterns, terminator included. A folder whose pattern would not fit is not
// walked (its own entry still counts), so the walk never goes deeper than about 130 levels.
enum { PatternSize = 260 };

// The longest path SurveyFolder takes, not counting a trailing separator: room for the
// separator and "*.*" within PatternSize.
enum { SurveyPathLimit = 255 };

// The cluster sizes, then a 0 terminator; position i belongs to AllocatedBytes[i].
extern const uint32_t ClusterSizeTable[ClusterSizeCount + 1];

// Totals in 80-bit extended precision, which holds every whole number below 2^64 exactly, so
// the order of the additions never changes a total.
typedef struct {
    long double RawBytes;                         // sum of the sizes of all counted entries
    long double AllocatedBytes[ClusterSizeCount]; // the same sizes rounded up to whole clusters
} AllocationTotalsRecord;

// What one entry of a folder contributes to the survey.
typedef struct {
    char name[256];      // the entry's long name, zero-terminated
    uint32_t attributes; // FILE_ATTRIBUTE_* bits
    uint64_t size;       // size in bytes, the full 64 bits
} FolderEntry;

// Result of the last survey; all 0 until the first. Written only by SurveyFolder.
extern AllocationTotalsRecord AllocationTotals;

// 1 once a survey has started: the walk descends into subfolders only while it is set.
extern int Recurse;

// Cluster size of the last surveyed folder's volume in bytes; 0 when the platform did not tell.
extern uint32_t VolumeClusterSize;

// For watching a survey while it runs: the folders and the admitted entries read so far, and
// a function called as the walk of each folder begins (null when nobody watches). Reset by
// every survey; they play no part in the totals.
extern uint64_t SurveyFoldersRead;
extern uint64_t SurveyEntriesRead;
extern void (*SurveyFolderStarted)(const char *pattern);

// Surveys the tree below path (not empty, at most SurveyPathLimit characters without a
// trailing separator; a longer one is walked as an empty folder) and replaces AllocationTotals
// and VolumeClusterSize with its results.
void SurveyFolder(const char *path);

// Walks the folder of a search pattern ("FOLDER" PATH_SEPARATOR "*.*") and every subfolder,
// adding their totals to AllocationTotals.
void WalkPattern(const char *pattern);

// Walks the subfolder entry of the level whose pattern is given, unless it is "." or "..", or
// its pattern would not fit PatternSize.
void DescendInto(const char *pattern, const FolderEntry *entry);

// Adds entry's size to *raw, and its size rounded up to each cluster size to allocated[i].
void AccountEntry(const FolderEntry *entry, long double *raw, long double *allocated);

#endif
