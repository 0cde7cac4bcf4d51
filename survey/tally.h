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

typedef struct {
    ExactBytes raw;
    ExactBytes allocated[AccountedSizeCount];
    FileSizeProfile *profile; // the walker's own while SurveyProfile is set, else null
    TargetCost *targets;      // one per SurveyTargets entry while there are any, else null
    int failed;               // memory for the above was not to be had: the survey is short
} SurveyTally;

// The models' sums of one folder's entries, one per file system in use.
typedef struct {
    FolderSums sums[FileSystemModelCount];
} FolderTally;

// Starts a walker's tally; its memory comes from the heap (the window's walk has one, static).
void BeginTally(SurveyTally *tally);

// Starts a folder's listing; ownName is the folder's own name, as its parent lists it.
void BeginFolderTally(FolderTally *folder, const char *ownName);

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

// Adds the merged sums to AllocationTotals and finishes TargetResults.
void FinishTallies(void);

// Whether some walker lacked the memory for its profile or its targets: those are then short.
int TalliesFailed(void);

#endif
