// Whether a survey's folder fits on a volume of a given kind and free space: what a copy needs
// there in the worst order it may write in, against what an ordinary user may still write, and
// what the format cannot store. The text front end's --fits and the window's target dialog
// answer the same way.
#ifndef VORKANTH_SURVEY_FITS_H
#define VORKANTH_SURVEY_FITS_H

#include <stdint.h>

#include "survey/survey.h"

typedef struct {
    const char *path;             // the volume's path as given
    const FileSystemModel *model; // its file system
    uint32_t clusterSize;
    uint64_t freeBytes;           // what an ordinary user may still write there
    ExactBytes neededBytes;       // the most the folder takes there, in any order of the copy
    uint64_t tooLargeFiles;       // files over the format's largest: no room holds them
    const ModelRefusals *refusals; // what the format refuses of the folder; null: nothing
    uint64_t freeInodes;          // where the format has a fixed number of them: still free,
    uint64_t neededInodes;        // and what the copy takes; 0: not counted
    int guessed;                  // the kind was named, not told by the volume
    int used;                     // the volume holds more than a fresh one: the model assumes
                                  // that free folder slots are not reused
} FitsAnswer;

// Fills in what the survey's target (the fits' model at its cluster size) takes: the needed
// bytes and inodes, the files too large, what the format refuses.
void AnswerFits(const Survey *survey, int target, FitsAnswer *fits);

// Whether the volume has fewer inodes left than the copy takes.
int ShortOfInodes(const FitsAnswer *fits);

// Whether the folder fits: room for all it needs, and nothing the format cannot store.
int FolderFits(const FitsAnswer *fits);

// Whether refusals hold anything the format refuses (beyond what it only warns of).
int AnythingRefused(const ModelRefusals *refusals);

// Each refusal's words for a person, in UTF-8, with model's name in them; and its key in the
// JSON.
void RefusalText(enum Refusal kind, const FileSystemModel *model, char *text, int size);
const char *RefusalKey(enum Refusal kind);

// The target of a survey for model at clusterSize; -1 where the survey has none.
int FindTarget(const Survey *survey, const FileSystemModel *model, uint32_t clusterSize);

// Reads a size as a person writes it: bytes, or with K, M, G or T for 1024 to 1024^4 (in either
// case); 0 for anything else or anything beyond 2^60 bytes.
uint64_t ParseByteSize(const char *text);

#endif
