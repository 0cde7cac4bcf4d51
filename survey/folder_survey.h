// The folder survey: walks a folder tree and adds up what its entries would occupy at each
// cluster size of ClusterSizeTable.
#ifndef VORKANTH_SURVEY_FOLDER_SURVEY_H
#define VORKANTH_SURVEY_FOLDER_SURVEY_H

#include <stdint.h>

#include "survey/file_system_model.h"

// Number of cluster sizes the window shows, 512 bytes to 64 KiB.
enum { ClusterSizeCount = 8 };

// Number of cluster sizes every survey accounts for: each power of two from 512 bytes to
// 32 MiB, the allocation units of today's volumes too (exFAT goes up to 32 MiB).
enum { AccountedSizeCount = 17 };

// Paths and search patterns, terminator included. A folder whose pattern would not fit is not
// walked (its own entry still counts), so the walk never goes deeper than about 130 levels.
enum { PatternSize = 260 };

// The longest path SurveyFolder takes, in bytes, not counting one trailing separator: room for
// the separator and "*.*" within PatternSize.
enum { SurveyPathLimit = 255 };

// The window's cluster sizes, then a 0 terminator; position i belongs to AllocatedBytes[i].
extern const uint32_t ClusterSizeTable[ClusterSizeCount + 1];

// Every cluster size accounted for, smallest first, then a 0 terminator: the window's eight
// first, so position i belongs to AllocatedBytes[i] here too.
extern const uint32_t AccountedClusterSizes[AccountedSizeCount + 1];

// Position of a cluster size among AccountedClusterSizes; -1 for one that is not there.
int AccountedSizeIndex(uint32_t clusterSize);

// Totals in 80-bit extended precision, which holds every whole number below 2^64 exactly. The
// walks add in exact 128-bit counts and convert once at the end, so neither the order of the
// additions nor the number of threads ever changes a total.
typedef struct {
    long double RawBytes;                           // sum of the sizes of all counted entries
    long double AllocatedBytes[AccountedSizeCount]; // the same sizes rounded up to whole clusters
} AllocationTotalsRecord;

// The bytes allocated at clusterSize, one of AccountedClusterSizes; 0 for any other size.
long double AllocatedAt(const AllocationTotalsRecord *totals, uint32_t clusterSize);

// Classes of file sizes for the profile of a survey: empty files, then files up to 512 bytes,
// up to 1 KiB, and so on by powers of two up to 1 GiB, then all larger ones.
enum { ProfileClassCount = 24 };

// The files of a survey by size class: how many, their sizes and their allocation at each
// accounted cluster size. Links and special files count as empty files; folders not at all.
typedef struct {
    uint64_t files[ProfileClassCount];
    ExactBytes rawBytes[ProfileClassCount];
    ExactBytes allocatedBytes[ProfileClassCount][AccountedSizeCount];
} FileSizeProfile;

// Where the surveys add each counted file, for a caller that wants the profile; null (as in the
// window): no profile is made. Reset by every survey.
extern FileSizeProfile *SurveyProfile;

// Adds one counted file of the given size to profile.
void ProfileFile(FileSizeProfile *profile, uint64_t size);

// The largest size of a class: 0 for the empty files, UINT64_MAX for the last class.
uint64_t ProfileClassLimit(int profileClass);

// What one entry of a folder contributes to the survey.
typedef struct {
    char name[256];      // the entry's long name, zero-terminated
    char shortName[14];  // its generated short name, where the system made one; else empty
    uint32_t attributes; // FILE_ATTRIBUTE_* bits
    uint64_t size;       // size in bytes, the full 64 bits
} FolderEntry;

// What a survey passed over, kept for whoever tells the user (the text front end does; the
// window shows the totals alone).
enum SkipKind {
    SkipUnreadable, // a folder that could not be listed, or not to its end: the total is short
    SkipTooLong,    // a folder not walked because its path would not fit: the total is short
    SkipLink,       // a link or junction, counted as an entry and never followed, as intended
    SkipHardLink,   // a further name of a file already counted (a hard link), counted as an
                    // entry with nothing of its own, as intended; only the text front end's
                    // walk on POSIX tells them, where they are common
    SkipVanished,   // a folder removed by another program while the survey ran: what exists
                    // was counted whole, so the total is not short
    SkipKindCount
};

// Whether a kind leaves the total short, rather than being passed over as intended or gone.
int IsShortfall(enum SkipKind kind);


// Why something was passed over: the cause of a folder missing from the total, told to the
// person in their words. Links and further names are passed over as intended: no cause.
enum SkipReason {
    ReasonNone,
    ReasonNoAccess,      // the process may not list or enter the folder
    ReasonVanished,      // removed while the survey ran
    ReasonNoDescriptors, // no descriptor left to open it
    ReasonNoMemory,
    ReasonIoError,       // the device failed to read
    ReasonNameTooLong,   // the system refused a name as too long
    ReasonPathTooLong,   // beyond the window's walk's paths of 255 bytes
    ReasonMovedAway,     // moved while walked, and not found again where it was
    ReasonDiskFull,      // no room left to write (the text front end's output)
    ReasonBrokenPipe,    // the reader of the output went away
    ReasonBadDescriptor, // an output that was never open, or closed
    ReasonOther,         // any other failure: the system's own code tells it
    SkipReasonCount
};

typedef struct {
    enum SkipReason reason;
    int code; // the system's own code (errno on POSIX, GetLastError's on Windows); 0 if none
} SkipCause;

// The kind of a folder that could not be walked, by its cause: unreadable, or vanished.
enum SkipKind FailureKind(SkipCause cause);

// The cause of a failed POSIX call, from its errno.
SkipCause CauseOfErrno(int error);

// The cause of a failed Windows call (or the platform seam's), from GetLastError's code.
SkipCause CauseOfSystemError(uint32_t error);

// Example paths kept of the folders the total lacks, and of the links and hard links: enough
// to find the cause; the counts go on beyond them.
enum { SkipExampleCount = 10 };

// Room for an example: a folder's path and the name of an entry in it.
enum { ExamplePathSize = PatternSize + 256 };

typedef struct {
    uint64_t count[SkipKindCount];
    char first[SkipKindCount][ExamplePathSize]; // the first path of each kind met
    SkipCause firstCause[SkipKindCount];        // and why it was passed over
    int failures;                               // paths in failureExample
    char failureExample[SkipExampleCount][ExamplePathSize]; // unreadable or too long, in order
    SkipCause failureCause[SkipExampleCount];
    int links;                                  // paths in linkExample
    char linkExample[SkipExampleCount][ExamplePathSize]; // links and hard links, in order
} SurveySkipRecord;

// What the last survey passed over; written only by the surveys, reset by each.
extern SurveySkipRecord SurveySkips;

// The path of an example as a person knows it: folderLength bytes of folder, then, when name
// is given, a separator unless the folder ends with one, and the name. One too long for
// ExamplePathSize is cut at the start of a character and ends in "…".
void MakeExamplePath(const char *folder, size_t folderLength, const char *name, char *path);

// Counts one thing passed over in record; returns whether its path is still wanted as an
// example, in which case the caller makes it and hands it to KeepSkipExample.
int CountSkip(SurveySkipRecord *record, enum SkipKind kind);
void KeepSkipExample(SurveySkipRecord *record, enum SkipKind kind, const char *path,
                     SkipCause cause);

// Adds what one walker passed over (the text front end's threads keep a record each) to
// record: the counts, and the examples while there is room for them.
void MergeSkips(SurveySkipRecord *record, const SurveySkipRecord *walker);

// Clears a record.
void ClearSkips(SurveySkipRecord *record);

// Resets AllocationTotals and SurveySkips for a new survey.
void ResetSurveyResults(void);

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

// Result of the last survey; all 0 until the first. Written by the survey that ran last, the
// window's (SurveyFolder) or the text front end's (SurveyTree), when it ends.
extern AllocationTotalsRecord AllocationTotals;

// 1 once a survey has started: the walk descends into subfolders only while it is set.
extern int Recurse;

// Cluster size of the last surveyed folder's volume in bytes; 0 when the platform did not tell.
extern uint32_t VolumeClusterSize;

// For watching a survey while it runs, the one hook of both walks: called with the folders and
// entries read so far and a folder the walk is in (may be empty), by the window's walk as each
// folder begins, by the text front end's on the calling thread a few times a second. Null: not
// called. Set by the watcher and left as it is; it plays no part in the totals.
extern void (*SurveyProgress)(uint64_t folders, uint64_t entries, const char *folder);

// The folders and the admitted entries the window's walk has read so far; reset by every survey.
extern uint64_t SurveyFoldersRead;
extern uint64_t SurveyEntriesRead;

// Surveys the tree below path and replaces AllocationTotals, VolumeClusterSize and
// SurveySkips with its results. A path that SurveyPathLength refuses is not walked: the
// totals stay 0 and SurveySkips counts it as too long.
void SurveyFolder(const char *path);

// Walks the folder of a search pattern ("FOLDER" PATH_SEPARATOR "*.*") and every subfolder,
// adding their totals to AllocationTotals.
void WalkPattern(const char *pattern);

// Walks the subfolder entry of the level whose pattern is given, unless it is "." or "..", or
// its pattern would not fit PatternSize (counted in SurveySkips). A name with "?", which the
// ANSI calls write for characters the code page cannot spell, is reached through the short
// name where the long one cannot be searched.
void DescendInto(const char *pattern, const FolderEntry *entry);

// Adds entry's size to *raw, and its size rounded up to each accounted cluster size to
// allocated[i] (AccountedSizeCount of them). Only the entry's size is read.
void AccountEntry(const FolderEntry *entry, ExactBytes *raw, ExactBytes *allocated);

#endif
