// The Survey: one value that a run hands around. The caller says in it what to count (the
// targets, the profile, the figures per folder, the progress hook); a walk (the window's,
// folder_survey.h, or the Linux one, tree_walk.h) fills in what it found (the totals, what it
// passed over, the targets' costs, the figures per folder); the report reads it. Nothing of a
// survey lives anywhere else, so two surveys can run side by side in one process.
#ifndef VORKANTH_SURVEY_SURVEY_H
#define VORKANTH_SURVEY_SURVEY_H

#include <stdint.h>

#include "survey/exact_bytes.h"
#include "survey/exclude.h"
#include "survey/models/file_system_model.h"
#include "survey/name_rules.h"
#include "survey/skips.h"

// Number of cluster sizes the window shows, 512 bytes to 64 KiB.
enum { ClusterSizeCount = 8 };

// Number of cluster sizes every survey accounts for: each power of two from 512 bytes to
// 32 MiB, the allocation units of today's volumes too (exFAT goes up to 32 MiB).
enum { AccountedSizeCount = 17 };

// The window's cluster sizes, then a 0 terminator; position i belongs to AllocatedBytes[i].
extern const uint32_t ClusterSizeTable[ClusterSizeCount + 1];

// Every cluster size accounted for, smallest first, then a 0 terminator: the window's eight
// first, so position i belongs to AllocatedBytes[i] here too.
extern const uint32_t AccountedClusterSizes[AccountedSizeCount + 1];

// Position of a cluster size among AccountedClusterSizes; -1 for one that is not there.
int AccountedSizeIndex(uint32_t clusterSize);

// Totals in 80-bit extended precision, which holds every whole number below 2^64 exactly: the
// window's table and its layout read them. A survey keeps exact counts and makes this record
// from them (SurveyTotals).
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

// The most targets one survey takes: every file system at every cluster size it allows.
enum { MostTargets = 64 };

typedef struct {
    const FileSystemModel *model;
    uint32_t clusterSize;
} SurveyTarget;

// Figures per folder: the start folder and every folder down to Survey.folderDepth levels
// below it has a bucket; a bucket counts the files right in its folder, and in the whole
// subtree for a folder at that depth. Cumulative figures are made from them when the survey
// ends.
typedef struct {
    uint64_t files;       // counted files (a file with several names once, unless each counts)
    ExactBytes raw;       // their sizes
    ExactBytes allocated; // the same rounded up to Survey.folderClusterSize
    int partial;          // something below the folder could not be counted
} FolderFigures;

typedef struct {
    int parent;            // the bucket of the folder above; -1 for the start folder
    int depth;             // 0 for the start folder, else one more than the parent's
    char *name;            // its own name as the folder above lists it; the start folder's
                           // path as given. Its whole path is made only to be written, so a
                           // deep tree takes no more than its names (BucketPath); heap
    FolderFigures own;     // of its own files (its subtree's, at the last depth)
    FolderFigures whole;   // of its whole subtree, once the survey ended
} FolderBucket;

// Where BucketPath makes a folder's whole path, kept from one path to the next. Zeroed before
// the first; FreeBucketPath frees it.
typedef struct {
    char start[ExamplePathSize]; // a path that fits; else the start of one cut with "…"
    char *whole;                 // a longer path; heap
    size_t wholeSize;
} BucketPathBuffer;

// A file larger than some target's format stores, kept by its path for the person.
typedef struct {
    uint64_t size;
    char path[ExamplePathSize];
} LargeFileExample;

// What a model's format refuses (and warns of) among what a survey found: counts, and an
// example path of each kind.
typedef struct ModelRefusals {
    uint64_t count[RefusalCount];
    char example[RefusalCount][ExamplePathSize];
    int hasExample[RefusalCount];
} ModelRefusals;

// For watching a survey while it runs: called with the folders and entries read so far and a
// folder the walk is in (may be empty), by the window's walk as each folder begins, by the
// Linux walk on the calling thread every ProgressInterval. It plays no part in the totals.
typedef void (*SurveyProgressHook)(void *context, uint64_t folders, uint64_t entries,
                                   const char *folder);

// How often the progress is told at most, in milliseconds: often enough to see it move.
enum { ProgressInterval = 200 };

typedef struct {
    // What to count: set by the caller after InitSurvey, read by the walk.
    int profileWanted;
    int everything;               // the table counts hidden and system files too
    SurveyTarget targets[MostTargets];
    int targetCount;
    int folderDepth;              // figures per folder down to this depth below; -1: none
    uint32_t folderClusterSize;   // the cluster size their allocation is rounded to
    SurveyProgressHook progress;  // null: nobody watches
    void *progressContext;        // handed to progress
    const ExcludeList *exclude;   // entries left out; null: none

    // What the walk found: cleared as it starts, complete when it returns.
    ExactBytes rawBytes;                          // every counted entry's size
    ExactBytes allocatedBytes[AccountedSizeCount]; // rounded up to each accounted size
    SurveySkipRecord skips;
    FileSizeProfile profile;                      // while profileWanted
    TargetCost targetCosts[MostTargets];          // one per target, in their order
    uint64_t largeFiles;                          // files over some target's largest
    int largeFileExamples;                        // of them kept in largeFileExample
    LargeFileExample largeFileExample[SkipExampleCount];
    uint64_t hiddenFiles;                         // entries the table's rule leaves out (but
    ExactBytes hiddenBytes;                       // where it counts everything), and their bytes
    uint64_t excludedEntries;                     // left out by exclude (a folder once)
    ModelRefusals *refusals;               // what each model's format refuses, one per
                                                  // model in models; heap
    FolderBucket *buckets;                        // in the order they were made; heap
    int bucketCount;
    int bucketsSize;
    int tallyFailed; // some walker lacked the memory for the profile, the targets or the
                     // figures per folder: those are short

    // The tally's own, planned as the walk starts: the models the targets use, each once, the
    // model of each target, and the models' merged state of each target.
    const FileSystemModel *models[MostFileSystemModels];
    int modelCount;
    int targetModel[MostTargets];
    uint64_t smallestLargestFile; // the least largest file of the targets' formats; 0: none
    int caseMatters;              // some model tells names equal but for case apart
    CharacterSet refusedCharacters[MostFileSystemModels]; // each model's, for its names
    ModelSurveyState targetStates[MostTargets];
    // Each model's state of the start folder, as its listing ended: what an image with the
    // folder's contents at its root puts in its root folder.
    ModelFolderState startFolderStates[MostFileSystemModels];
    int sawStartFolder;
} Survey;

// A survey that counts the totals alone: no profile, targets or figures per folder, nobody
// watching; its results empty.
void InitSurvey(Survey *survey);

// Frees what the results hold beyond the value itself (the figures per folder). The survey may
// then be walked again.
void EndSurvey(Survey *survey);

// The totals as the table shows them.
void SurveyTotals(const Survey *survey, AllocationTotalsRecord *totals);

// Whether the walk hands the tally hidden and system entries (for the targets, which a copy
// carries, or for a table of everything), and tells what links name (for the targets).
int WantsHiddenEntries(const Survey *survey);
int WantsLinkTargets(const Survey *survey);

// The refusals of the survey's model: its place among the survey's models, or null where the
// survey does not use it.
const ModelRefusals *RefusalsOf(const Survey *survey, const FileSystemModel *model);

// The whole path of a bucket's folder as a person knows it: the start folder as given, then
// each name below it after a separator (none after a name that ends in one, such as the root
// "/"). Made in buffer and kept there until its next use; where no memory for a long path is
// to be had, its start, cut as examples are.
const char *BucketPath(const Survey *survey, int bucket, BucketPathBuffer *buffer);
void FreeBucketPath(BucketPathBuffer *buffer);

// Compares the whole paths of two buckets as strcmp compares them (bytes without sign), from
// where the paths part without making either.
int CompareBucketPaths(const Survey *survey, int left, int right);

#endif
