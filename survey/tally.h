// What an entry costs: the one seam both walks call, an entry seen and a folder finished. Behind
// it: the totals at every accounted cluster size, the profile of file sizes, and the file
// system models a survey was asked for. The walks only walk.
//
// Each walker (the window's one, each thread of the text front end's walk) keeps a SurveyTally
// of its own, and one FolderTally for each folder it is listing; nothing is kept per entry.
// When a walker ends, MergeTally adds its sums into the survey's (the caller serialises the
// merges); FinishTallies then makes the survey's results.
#ifndef VORKANTH_SURVEY_TALLY_H
#define VORKANTH_SURVEY_TALLY_H

#include <stdint.h>

#include "survey/file_system_model.h"
#include "survey/folder_survey.h"

// The most targets one survey takes: every file system at every cluster size it allows.
enum { MostTargets = 64 };

typedef struct {
    const FileSystemModel *model;
    uint32_t clusterSize;
} SurveyTarget;

// The targets the next surveys take, set by the caller before them; none in the window.
extern SurveyTarget SurveyTargets[MostTargets];
extern int SurveyTargetCount;

// What the last survey takes on each of SurveyTargets, in their order. Written only by
// FinishTallies, reset by ResetSurveyResults.
extern TargetCost TargetResults[MostTargets];

// What an entry is, for what it costs.
enum EntryKind {
    EntryFile,        // a file: its size counts
    EntryFolder,      // a folder: its contents are counted in its own listing
    EntryLink,        // a link or special file: counted with its reported size, 0 on POSIX;
                      // a name alone on a target volume
    EntryFurtherName, // a further name of a file counted before (a hard link): size 0, not in
                      // the profile; a name alone on a target volume
};

// Figures per folder: the start folder and every folder down to SurveyFolderDepth levels below
// it has a bucket; a bucket counts the files right in its folder, and in the whole subtree for
// a folder at that depth. Cumulative figures are made from them when the survey ends.
typedef struct {
    uint64_t files;       // counted files (a file with several names once, unless each counts)
    ExactBytes raw;       // their sizes
    ExactBytes allocated; // the same rounded up to SurveyFolderClusterSize
} FolderFigures;

typedef struct {
    int parent;            // the bucket of the folder above; -1 for the start folder
    int depth;             // 0 for the start folder
    char *path;            // as a person knows it: the start folder as given, joined with the
                           // relative path
    int partial;           // something below it could not be counted
    FolderFigures own;     // of its own files (its subtree's, at the last depth)
    FolderFigures whole;   // of its whole subtree, once the survey ended
} FolderBucket;

// How deep the figures per folder go; -1 (as in the window): none are made. And the cluster
// size their allocation is rounded to. Set by the caller before the survey.
extern int SurveyFolderDepth;
extern uint32_t SurveyFolderClusterSize;

// The buckets of the last survey, in the order they were made; written by the survey alone.
extern FolderBucket *FolderBuckets;
extern int FolderBucketCount;

// A bucket for a folder the walk begins, at depth below the start (at most
// SurveyFolderDepth) inside parent's; takes path over (allocated with malloc). Any walker may
// call it; -1 when there is no memory, and the folder's files then go to parent's bucket.
int AddFolderBucket(int parent, int depth, char *path);

// Marks the bucket whose figures lack what could not be counted. Any walker may call it.
void MarkBucketPartial(int bucket);

typedef struct {
    ExactBytes raw;
    ExactBytes allocated[AccountedSizeCount];
    FileSizeProfile *profile; // the walker's own while SurveyProfile is set, else null
    TargetCost *targets;      // one per SurveyTargets entry while there are any, else null
    FolderFigures *buckets;   // the walker's own figures per bucket, while they are made
    int bucketsSize;
    int failed;               // memory for the above was not to be had: the survey is short
} SurveyTally;

// The models' sums of one folder's entries, one per file system in use, and the bucket its
// files go to.
typedef struct {
    FolderSums sums[FileSystemModelCount];
    int bucket; // -1: no figures per folder
} FolderTally;

// Starts a walker's tally; its memory comes from the heap (the window's walk has one, static).
void BeginTally(SurveyTally *tally);

// Starts a folder's listing; ownName is the folder's own name, as its parent lists it, bucket
// the one its files go to (-1: none).
void BeginFolderTally(FolderTally *folder, const char *ownName, int bucket);

// One admitted entry of a folder, "." and ".." excepted: its size counts at every cluster size
// and in the profile as its kind says, and its name and size go to the targets' models.
void TallyEntry(SurveyTally *tally, FolderTally *folder, const char *name, enum EntryKind kind,
                uint64_t size);

// The folder's listing is done: what it takes itself goes to the targets.
void EndFolderTally(SurveyTally *tally, const FolderTally *folder);

// Adds the walker's totals so far to AllocationTotals and clears them: the window's walk does
// so as each level ends, as its levels always have.
void FlushTallyTotals(SurveyTally *tally);

// Adds a walker's sums into the survey's and frees its memory. One at a time.
void MergeTally(SurveyTally *tally);

// Clears the merged sums and TargetResults for a new survey.
void ResetTallies(void);

// Adds a walker's figures per folder into FolderBuckets and frees them. Any walker may call it,
// holding no other lock.
void MergeBuckets(SurveyTally *tally);

// Adds the merged sums to AllocationTotals and finishes TargetResults and FolderBuckets.
void FinishTallies(void);

// Whether some walker lacked the memory for its profile or its targets: those are then short.
int TalliesFailed(void);

#endif
