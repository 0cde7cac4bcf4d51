// What an entry costs: the one seam both walks call, an entry seen and a folder finished. Behind
// it: the totals at every accounted cluster size, the profile of file sizes, the figures per
// folder, and the file system models a survey was asked for. The walks only walk.
//
// A walk starts its survey (StartSurvey), and each of its walkers (the window's one, each
// thread of the Linux walk) keeps a SurveyTally of its own, and one FolderTally for each folder
// it is listing; nothing is kept per entry. When a walker ends, MergeTally adds its sums into
// the survey; when every walker has, FinishSurvey makes the survey's results. Functions that
// take the Survey to write are called one at a time (the Linux walk holds a lock around them);
// those that take a walker's tally alone need nothing.
#ifndef VORKANTH_SURVEY_TALLY_H
#define VORKANTH_SURVEY_TALLY_H

#include <stdint.h>

#include "survey/name_rules.h"
#include "survey/survey.h"

// What an entry is, for what it costs. The walks hand over every listed entry with what they
// read of it; what of it counts follows from the kind, here alone.
enum EntryKind {
    EntryFile,        // a file: its size counts everywhere
    EntryFolder,      // a folder: its reported size counts in the totals (0 on POSIX, FAT and
                      // NTFS), its contents in its own listing; a name on a target volume
    EntryLink,        // a link: its reported size counts in the totals and the profile (0 on
                      // POSIX); on a target volume what the format makes of it
    EntrySpecial,     // a FIFO, socket or device: as a link in the table; on a target volume
                      // a name where the format holds such files, else refused
    EntryFurtherName, // a further name of a file counted before (a hard link): nothing counts
                      // in the table; on a target volume what the format's copier makes of it
    EntrySelfOrParent, // "." or "..", as the window's walk lists them: the reported size counts
                       // in the totals (0 on FAT and NTFS), and nothing else
};

// What a link names, as far as the walk tells.
enum LinkTarget {
    LinkTargetUnknown, // not asked, or the system does not say
    LinkToFile,
    LinkToFolder,
    LinkToSpecial,
    LinkToNothing,     // it names nothing there is (dangling), or goes round in a loop
};

// One listed entry, as a walk hands it to the tally.
typedef struct {
    const char *name;
    enum EntryKind kind;
    int hidden;          // hidden or system (on POSIX a name starting with "."): the table
                         // leaves it out, unless the survey counts everything
    uint64_t size;       // as listed: a file's (a further name's: the file's), a folder's or a
                         // link's as the system reports them (0 on POSIX)
    uint64_t held;       // what a file's data holds on its volume, less than its size where it
                         // has holes; UINT64_MAX where the walk does not know
    uint64_t linkLength; // the length of what a link names, in bytes; 0 where not known
    enum LinkTarget linkTarget;
    uint64_t targetSize; // the size of the file a link names
} EntryFacts;

// An entry of kind and size with nothing else known of it.
static inline EntryFacts PlainEntry(const char *name, enum EntryKind kind, uint64_t size)
{
    EntryFacts entry = {name, kind, 0, size, UINT64_MAX, 0, LinkTargetUnknown, 0};
    return entry;
}

// Adds one entry's size to *raw, and its size rounded up to each accounted cluster size to
// allocated[i] (AccountedSizeCount of them).
void AccountEntry(uint64_t size, ExactBytes *raw, ExactBytes *allocated);

// The largest size of a profile class: 0 for the empty files, UINT64_MAX for the last class.
uint64_t ProfileClassLimit(int profileClass);

// Adds one counted file of the given size to profile.
void ProfileFile(FileSizeProfile *profile, uint64_t size);

// A target's part of a walker's tally: its costs and its model's state.
typedef struct {
    TargetCost cost;
    ModelSurveyState state;
} TargetTally;

typedef struct {
    const Survey *survey;       // what to count
    ExactBytes raw;
    ExactBytes allocated[AccountedSizeCount];
    FileSizeProfile *profile;   // the walker's own while the survey wants one, else null
    TargetTally *targets;       // one per target while there are any, else null
    FolderFigures *buckets;     // the walker's own figures per bucket, while they are made
    int bucketsSize;
    uint64_t largeFiles;        // files over some target's largest, and some by path
    int largeFileExamples;
    LargeFileExample largeFileExample[SkipExampleCount];
    uint64_t excluded;          // entries left out by the survey's exclude list
    uint64_t hiddenFiles;       // entries the table's rule leaves out, and their bytes
    ExactBytes hiddenBytes;
    ModelRefusals *refusals;    // one per model the survey uses, while there are targets
    // The examples the last entry is wanted for: a large file of this size, and a refusal of
    // each kind by each model (a bit per kind).
    uint64_t pendingLargeFile;
    uint32_t pendingRefusals[MostFileSystemModels];
    int failed;                 // memory for the above was not to be had: the survey is short
    ModelFolderState startFolderStates[MostFileSystemModels]; // kept by the walker that
    int sawStartFolder;                                       // listed the start folder
} SurveyTally;

// The models' state of one folder's entries, one per model the survey uses, and the bucket its
// files go to.
typedef struct {
    ModelFolderState states[MostFileSystemModels];
    int bucket;      // -1: no figures per folder
    int start;       // the start folder itself
    NameTable names; // while some target tells names equal but for case apart
} FolderTally;

// Clears the survey's results and plans its models, as a walk starts.
void StartSurvey(Survey *survey);

// Starts a walker's tally for survey; its memory comes from the heap.
void BeginTally(SurveyTally *tally, const Survey *survey);

// Starts a folder's listing; ownName is the folder's own name, as its parent lists it, bucket
// the one its files go to (-1: none); start says it is the start folder.
void BeginFolderTally(const SurveyTally *tally, FolderTally *folder, const char *ownName,
                      int bucket, int start);

// One entry of a folder, with what the walk read of it: it counts as its kind says. Returns 1
// when its path is wanted as an example (a file too large for a target's format, a name a
// format refuses): the caller then makes the path and hands it to KeepEntryPath.
int TallyEntry(SurveyTally *tally, FolderTally *folder, const EntryFacts *entry);
void KeepEntryPath(SurveyTally *tally, const char *path);

// The folder's listing is done: what it takes itself goes to the targets. Returns 1 when a
// format refuses the folder (more entries than it allows) and the folder's path is wanted as
// an example: the caller then hands it to KeepEntryPath.
int EndFolderTally(SurveyTally *tally, FolderTally *folder);

// Marks the walker's figures of bucket as lacking what could not be counted (-1: none).
void MarkBucketPartial(SurveyTally *tally, int bucket);

// A bucket in survey for a folder the walk begins, at depth below the start (at most
// Survey.folderDepth) inside parent's, the one of the folder right above it; name is the
// folder's own (the start folder's path), copied. -1 when there is no memory, or the folder
// above has no bucket for want of it: the folder's files then go to parent's bucket.
int AddFolderBucket(Survey *survey, int parent, int depth, const char *name);

// Whether the entry name of a folder is left out by the survey's exclude list, where relative
// is its path below the start folder (name itself in the start folder); counts it if so.
int TallyExcluded(SurveyTally *tally, const char *name, const char *relative);

// Adds a walker's sums and figures into survey and frees its memory.
void MergeTally(Survey *survey, SurveyTally *tally);

// Makes the survey's results from the merged sums: what the targets take for the whole survey,
// and each folder's figures for its whole subtree.
void FinishSurvey(Survey *survey);

// A run over several folders adds their surveys into one: total is planned with the same
// targets and started (StartSurvey), each finished survey is added to it, then FinishSurvey
// makes its results. Where the walks shared one table of files with several names, such a file
// counts once in the total. The figures per folder and the start folder's states stay with
// each part.
void AddSurvey(Survey *total, const Survey *part);

// The folder that receives copies of several folders, as an image's root folder receives
// them: each folder's entry there (names, count of them) and that folder's own cost, at the
// total's target, added to cost and state (copies of the total's); folder receives the model's
// state of it.
void CountReceivingFolder(const Survey *total, int target, const char *const *names, int count,
                          TargetCost *cost, ModelSurveyState *state, ModelFolderState *folder);

#endif
