#include "survey/tally.h"

#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

int SurveyFolderDepth = -1;
uint32_t SurveyFolderClusterSize;
FolderBucket *FolderBuckets;
int FolderBucketCount;

// Room for buckets in FolderBuckets.
static int FolderBucketsSize;

#ifndef _WIN32
// FolderBuckets, which grows while the Linux walk's threads make buckets. The window's walk
// has one thread, and needs no lock.
static pthread_mutex_t BucketLock = PTHREAD_MUTEX_INITIALIZER;
#define LOCK_BUCKETS() pthread_mutex_lock(&BucketLock)
#define UNLOCK_BUCKETS() pthread_mutex_unlock(&BucketLock)
#else
#define LOCK_BUCKETS()
#define UNLOCK_BUCKETS()
#endif

SurveyTarget SurveyTargets[MostTargets];
int SurveyTargetCount;
TargetCost TargetResults[MostTargets];

// The merged sums of the walkers so far; made into the results by FinishTallies.
static struct {
    ExactBytes raw;
    ExactBytes allocated[AccountedSizeCount];
    int failed;
} Merged;

// Whether the survey feeds the model: some target takes it.
static int ModelInUse(int model)
{
    for (int i = 0; i < SurveyTargetCount; i++)
        if (SurveyTargets[i].model == FileSystemModels[model])
            return 1;
    return 0;
}

void BeginTally(SurveyTally *tally)
{
    memset(tally, 0, sizeof *tally);
    if (SurveyProfile != NULL) {
        tally->profile = (FileSizeProfile *)calloc(1, sizeof(FileSizeProfile));
        tally->failed |= tally->profile == NULL;
    }
    if (SurveyTargetCount > 0) {
        tally->targets = (TargetCost *)calloc((size_t)SurveyTargetCount, sizeof(TargetCost));
        tally->failed |= tally->targets == NULL;
    }
}


// The name's length in UTF-16 code units: a character beyond the BMP is a surrogate pair, any
// other a unit, and a byte that starts no valid UTF-8 sequence a unit of its own.
static uint32_t Utf16Units(const char *name, uint32_t bytes)
{
#ifdef _WIN32
    if (GetACP() != CP_UTF8) {
        int units = MultiByteToWideChar(CP_ACP, 0, name, (int)bytes, NULL, 0);
        return units > 0 ? (uint32_t)units : bytes;
    }
#endif
    uint32_t units = 0;
    const unsigned char *at = (const unsigned char *)name;
    const unsigned char *end = at + bytes;
    while (at < end) {
        int length;
        units += Utf8CodePoint(at, end, &length) >= 0x10000 ? 2 : 1; // a surrogate pair
        at += length;
    }
    return units;
}

static void See(const char *name, enum EntryKind kind, uint64_t size, SeenEntry *seen)
{
    seen->name = name;
    seen->nameBytes = (uint32_t)strlen(name);
    seen->nameUnits = Utf16Units(name, seen->nameBytes);
    seen->isFolder = kind == EntryFolder;
    seen->hasData = kind == EntryFile;
    seen->size = kind == EntryFile ? size : 0;
}

int AddFolderBucket(int parent, int depth, char *path)
{
    LOCK_BUCKETS();
    int bucket = -1;
    if (FolderBucketCount == FolderBucketsSize) {
        int size = FolderBucketsSize * 2 + 64;
        FolderBucket *grown = (FolderBucket *)realloc(FolderBuckets, (size_t)size * sizeof *grown);
        if (grown != NULL) {
            FolderBuckets = grown;
            FolderBucketsSize = size;
        }
    }
    if (path != NULL && FolderBucketCount < FolderBucketsSize) {
        bucket = FolderBucketCount++;
        FolderBucket *made = &FolderBuckets[bucket];
        memset(made, 0, sizeof *made);
        made->parent = parent;
        made->depth = depth;
        made->path = path;
    } else {
        free(path);
    }
    UNLOCK_BUCKETS();
    return bucket;
}

void MarkBucketPartial(int bucket)
{
    if (bucket < 0)
        return;
    LOCK_BUCKETS();
    FolderBuckets[bucket].partial = 1;
    UNLOCK_BUCKETS();
}

static void AddFigures(FolderFigures *to, const FolderFigures *from)
{
    to->files += from->files;
    AddExactBytes(&to->raw, &from->raw);
    AddExactBytes(&to->allocated, &from->allocated);
}

// The walker's figures of bucket, made room for; null without memory (the walker's tally then
// counts as failed).
static FolderFigures *WalkerFigures(SurveyTally *tally, int bucket)
{
    if (bucket >= tally->bucketsSize) {
        int size = bucket * 2 + 16;
        FolderFigures *grown =
            (FolderFigures *)realloc(tally->buckets, (size_t)size * sizeof *grown);
        if (grown == NULL) {
            tally->failed = 1;
            return NULL;
        }
        memset(grown + tally->bucketsSize, 0,
               (size_t)(size - tally->bucketsSize) * sizeof *grown);
        tally->buckets = grown;
        tally->bucketsSize = size;
    }
    return &tally->buckets[bucket];
}

void BeginFolderTally(FolderTally *folder, const char *ownName, int bucket)
{
    memset(folder, 0, sizeof *folder);
    folder->bucket = bucket;
    if (SurveyTargetCount == 0)
        return;
    SeenEntry own;
    See(ownName, EntryFolder, 0, &own);
    for (int model = 0; model < FileSystemModelCount; model++)
        if (ModelInUse(model) && FileSystemModels[model]->ownName != NULL)
            FileSystemModels[model]->ownName(&own, &folder->sums[model]);
}

void TallyEntry(SurveyTally *tally, FolderTally *folder, const char *name, enum EntryKind kind,
                uint64_t size)
{
    FolderEntry entry;
    entry.size = size;
    AccountEntry(&entry, &tally->raw, tally->allocated);
    if (tally->profile != NULL && (kind == EntryFile || kind == EntryLink))
        ProfileFile(tally->profile, size);
    if (folder->bucket >= 0 && kind == EntryFile) {
        FolderFigures *figures = WalkerFigures(tally, folder->bucket);
        if (figures != NULL) {
            figures->files++;
            AddBytes(&figures->raw, size);
            AddRoundedUp(&figures->allocated, size, SurveyFolderClusterSize);
        }
    }
    if (tally->targets == NULL)
        return;

    SeenEntry seen;
    See(name, kind, size, &seen);
    for (int model = 0; model < FileSystemModelCount; model++)
        if (ModelInUse(model))
            FileSystemModels[model]->nameSeen(&seen, &folder->sums[model]);
    for (int i = 0; i < SurveyTargetCount; i++) {
        const SurveyTarget *target = &SurveyTargets[i];
        TargetCost *cost = &tally->targets[i];
        if (!seen.isFolder) {
            cost->files++;
            if (target->model->largestFile != 0 && seen.size > target->model->largestFile)
                cost->tooLargeFiles++;
        }
        target->model->entryCost(&seen, target->clusterSize, cost);
    }
}

void EndFolderTally(SurveyTally *tally, const FolderTally *folder)
{
    if (tally->targets == NULL)
        return;
    for (int i = 0; i < SurveyTargetCount; i++) {
        const SurveyTarget *target = &SurveyTargets[i];
        int model = 0;
        while (FileSystemModels[model] != target->model)
            model++;
        tally->targets[i].folders++;
        target->model->folderCost(&folder->sums[model], target->clusterSize, &tally->targets[i]);
    }
}

static void AddProfile(FileSizeProfile *to, const FileSizeProfile *from)
{
    for (int c = 0; c < ProfileClassCount; c++) {
        to->files[c] += from->files[c];
        AddExactBytes(&to->rawBytes[c], &from->rawBytes[c]);
        for (int i = 0; i < AccountedSizeCount; i++)
            AddExactBytes(&to->allocatedBytes[c][i], &from->allocatedBytes[c][i]);
    }
}

static void AddTargetCost(TargetCost *to, const TargetCost *from)
{
    AddExactBytes(&to->fileBytes, &from->fileBytes);
    AddExactBytes(&to->folderBytes, &from->folderBytes);
    AddExactBytes(&to->recordBytes, &from->recordBytes);
    to->files += from->files;
    to->folders += from->folders;
    to->tooLargeFiles += from->tooLargeFiles;
    for (int i = 0; i < 2; i++)
        to->modelCount[i] += from->modelCount[i];
}

void MergeTally(SurveyTally *tally)
{
    AddExactBytes(&Merged.raw, &tally->raw);
    for (int i = 0; i < AccountedSizeCount; i++)
        AddExactBytes(&Merged.allocated[i], &tally->allocated[i]);
    if (tally->profile != NULL && SurveyProfile != NULL)
        AddProfile(SurveyProfile, tally->profile);
    if (tally->targets != NULL)
        for (int i = 0; i < SurveyTargetCount; i++)
            AddTargetCost(&TargetResults[i], &tally->targets[i]);
    Merged.failed |= tally->failed;
    free(tally->profile);
    free(tally->targets);
    tally->profile = NULL;
    tally->targets = NULL;
}

void MergeBuckets(SurveyTally *tally)
{
    LOCK_BUCKETS();
    for (int i = 0; i < tally->bucketsSize && i < FolderBucketCount; i++)
        AddFigures(&FolderBuckets[i].own, &tally->buckets[i]);
    UNLOCK_BUCKETS();
    free(tally->buckets);
    tally->buckets = NULL;
    tally->bucketsSize = 0;
}

void ResetTallies(void)
{
    memset(&Merged, 0, sizeof Merged);
    memset(TargetResults, 0, sizeof TargetResults);
    for (int i = 0; i < FolderBucketCount; i++)
        free(FolderBuckets[i].path);
    FolderBucketCount = 0;
}

int TalliesFailed(void)
{
    return Merged.failed;
}

void FlushTallyTotals(SurveyTally *tally)
{
    AllocationTotals.RawBytes += ExactValue(&tally->raw);
    for (int i = 0; i < AccountedSizeCount; i++)
        AllocationTotals.AllocatedBytes[i] += ExactValue(&tally->allocated[i]);
    memset(&tally->raw, 0, sizeof tally->raw);
    memset(tally->allocated, 0, sizeof tally->allocated);
}

void FinishTallies(void)
{
    // One conversion of each exact sum: the same totals for any number of walkers.
    AllocationTotals.RawBytes += ExactValue(&Merged.raw);
    for (int i = 0; i < AccountedSizeCount; i++)
        AllocationTotals.AllocatedBytes[i] += ExactValue(&Merged.allocated[i]);
    for (int i = 0; i < SurveyTargetCount; i++)
        SurveyTargets[i].model->surveyCost(SurveyTargets[i].clusterSize, &TargetResults[i]);
    // Each bucket's whole subtree: a bucket is made after the one above it, so going from the
    // last to the first finishes every bucket before it is added to its parent.
    for (int i = 0; i < FolderBucketCount; i++)
        FolderBuckets[i].whole = FolderBuckets[i].own;
    for (int i = FolderBucketCount - 1; i > 0; i--) {
        FolderBucket *bucket = &FolderBuckets[i];
        if (bucket->parent < 0)
            continue;
        AddFigures(&FolderBuckets[bucket->parent].whole, &bucket->whole);
        FolderBuckets[bucket->parent].partial |= bucket->partial;
    }
}
