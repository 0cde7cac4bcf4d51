/*
 * Turns each entry a walk lists into sums: raw bytes and bytes rounded up at every accounted
 * cluster size, a profile of file sizes, figures per folder bucket, and each target file system's
 * cost through its model's callbacks. A walker's SurveyTally gets one FolderTally per folder:
 * BeginFolderTally, then TallyEntry for each entry, then EndFolderTally, with KeepEntryPath after
 * any call that returned 1 so that the pending examples get their path. MergeTally folds a walker
 * into the shared Survey and frees its memory. FinishSurvey then adds what depends on the whole
 * survey and sums bucket figures up the tree. AddSurvey adds finished surveys into a total, taking
 * those survey-wide costs back out so that the total's FinishSurvey counts them once.
 */
#include "survey/tally.h"

#include <stdlib.h>
#include <string.h>

#include "survey/name_rules.h"
#include "survey/utf8.h"

#ifdef _WIN32
#include <windows.h>
#endif

// raw always gets the size, zero included; allocated[i] gets the size rounded up to
// AccountedClusterSizes[i], so a 5000-byte entry adds 8192 at a 4096-byte cluster size and 5120 at
// a 512-byte one.
void AccountEntry(uint64_t size, ExactBytes *raw, ExactBytes *allocated)
{
    AddBytes(raw, size);
    if (size == 0)
        return; // an empty entry occupies no cluster
    // The cluster size list ends with a 0, which stops the loop; allocated must have a slot for
    // each size before it.
    for (int i = 0; AccountedClusterSizes[i] != 0; i++)
        AddRoundedUp(&allocated[i], size, AccountedClusterSizes[i]);
}

// The largest file of the second class (the first holds the empty files), and of the last but
// one: 512 bytes and 1 GiB.
enum { FirstClassShift = 9, LastClassShift = 30 };

// Class 0 holds only size 0, and the last class has no bound; a class c between them ends at 2 to
// the power 9 + c - 1, so class 1 ends at 512 and class 3 at 2048.
uint64_t ProfileClassLimit(int profileClass)
{
    if (profileClass == 0)
        return 0;
    if (profileClass >= ProfileClassCount - 1)
        return UINT64_MAX;
    return (uint64_t)1 << (FirstClassShift + profileClass - 1);
}

// Searches upward for the first class whose limit is not below size; limits are inclusive, so 512
// lands in class 1 and 600 in class 2, and a size beyond every bounded class stops at the last
// one.
static int ProfileClassOf(uint64_t size)
{
    if (size == 0)
        return 0;
    int profileClass = 1;
    while (profileClass < ProfileClassCount - 1 && size > ProfileClassLimit(profileClass))
        profileClass++;
    return profileClass;
}

// Counts the file in its class and adds its size there, both raw and rounded up at every accounted
// cluster size.
void ProfileFile(FileSizeProfile *profile, uint64_t size)
{
    int profileClass = ProfileClassOf(size);
    profile->files[profileClass]++;
    AccountEntry(size, &profile->rawBytes[profileClass], profile->allocatedBytes[profileClass]);
}

// Must run before the walkers' BeginTally, which reads the models, targetModel and the refused
// character sets planned here. survey->refusals and the bucket names must hold null or heap
// pointers on entry, since they are freed here.
void StartSurvey(Survey *survey)
{
    memset(&survey->rawBytes, 0, sizeof survey->rawBytes);
    memset(survey->allocatedBytes, 0, sizeof survey->allocatedBytes);
    ClearSkips(&survey->skips);
    memset(&survey->profile, 0, sizeof survey->profile);
    memset(survey->targetCosts, 0, sizeof survey->targetCosts);
    memset(survey->targetStates, 0, sizeof survey->targetStates);
    memset(survey->startFolderStates, 0, sizeof survey->startFolderStates);
    survey->sawStartFolder = 0;
    survey->largeFiles = 0;
    survey->largeFileExamples = 0;
    survey->hiddenFiles = 0;
    survey->excludedEntries = 0;
    memset(&survey->hiddenBytes, 0, sizeof survey->hiddenBytes);
    // Buckets of an earlier walk lose their names, but the array stays allocated, its size in
    // bucketsSize, for AddFolderBucket to reuse.
    for (int i = 0; i < survey->bucketCount; i++)
        free(survey->buckets[i].name);
    survey->bucketCount = 0;
    survey->tallyFailed = 0;

    // Each model the targets use once, however many of its cluster sizes they take.
    survey->modelCount = 0;
    survey->smallestLargestFile = 0;
    survey->caseMatters = 0;
    for (int i = 0; i < survey->targetCount; i++) {
        const FileSystemModel *model = survey->targets[i].model;
        int m = 0;
        // Models are matched by pointer: two targets on model X at 4096 and 65536 bytes plus one
        // on model Y give models [X, Y] and targetModel [0, 0, 1].
        while (m < survey->modelCount && survey->models[m] != model)
            m++;
        if (m == survey->modelCount)
            survey->models[survey->modelCount++] = model;
        survey->targetModel[i] = m;
        // A largestFile of 0 means no limit, so the smallest nonzero one is kept: limits 0, 300
        // and 200 leave 200, which TallyForTargets counts large files against.
        if (model->largestFile != 0 && (survey->smallestLargestFile == 0 ||
                                        model->largestFile < survey->smallestLargestFile))
            survey->smallestLargestFile = model->largestFile;
        // If any model treats case twins at all, every folder keeps a table of folded names.
        survey->caseMatters |= model->caseTwins != 0;
        MakeCharacterSet(model->refusedCharacters, model->refusesControls,
                         &survey->refusedCharacters[m]);
    }
    // Made anew for the current model count; with no targets it stays null, and a failed
    // allocation only marks the survey short.
    free(survey->refusals);
    survey->refusals = NULL;
    if (survey->modelCount > 0) {
        survey->refusals =
            (ModelRefusals *)calloc((size_t)survey->modelCount, sizeof(ModelRefusals));
        survey->tallyFailed |= survey->refusals == NULL;
    }
}



// Zeroing leaves the bucket figures unallocated and nothing pending; the walker's own profile,
// target costs and refusals come from the heap and are freed by MergeTally.
void BeginTally(SurveyTally *tally, const Survey *survey)
{
    memset(tally, 0, sizeof *tally);
    tally->survey = survey;
    if (survey->profileWanted) {
        tally->profile = (FileSizeProfile *)calloc(1, sizeof(FileSizeProfile));
        tally->failed |= tally->profile == NULL;
    }
    if (survey->targetCount > 0) {
        tally->targets = (TargetTally *)calloc((size_t)survey->targetCount, sizeof(TargetTally));
        tally->refusals =
            (ModelRefusals *)calloc((size_t)survey->modelCount, sizeof(ModelRefusals));
        tally->failed |= tally->targets == NULL || tally->refusals == NULL;
        // Every later step tests targets alone before it touches refusals, so targets is kept only
        // when both exist; a failed allocation turns off target counting for this walker and marks
        // it failed.
        if (tally->refusals == NULL) {
            free(tally->targets); // the targets need both
            tally->targets = NULL;
        }
    }
}

// The name's length in UTF-16 code units: a character beyond the BMP is a surrogate pair, any
// other a unit, and a byte that starts no valid UTF-8 sequence a unit of its own.
static uint32_t Utf16Units(const char *name, uint32_t bytes)
{
#ifdef _WIN32
    // Off a UTF-8 code page, names arrive in the ANSI code page, so the system's conversion counts
    // their UTF-16 units; when it fails and returns 0, the byte count is used.
    if (GetACP() != CP_UTF8) {
        int units = MultiByteToWideChar(CP_ACP, 0, name, (int)bytes, NULL, 0);
        return units > 0 ? (uint32_t)units : bytes;
    }
#endif
    uint32_t units = 0;
    const unsigned char *at = (const unsigned char *)name;
    const unsigned char *end = at + bytes;
    // For example, "a", a two-byte "é" and a four-byte character make 7 bytes and 1 + 1 + 2 = 4
    // units.
    while (at < end) {
        if (*at < 0x80) { // most names are ASCII
            units++;
            at++;
            continue;
        }
        unsigned codePoint = 0;
        int length = Utf8Character(at, &codePoint);
        units += length == 4 ? 2 : 1; // four bytes are a character beyond the BMP
        // A byte that Utf8Character does not take as the start of a character was counted as one
        // unit and is stepped over alone, so the loop always advances.
        at += length > 0 ? length : 1;
    }
    return units;
}

void BeginFolderTally(const SurveyTally *tally, FolderTally *folder, const char *ownName,
                      int bucket, int start)
{
    folder->bucket = bucket;
    folder->start = start;
    folder->names.slots = NULL;
    folder->names.size = 0;
    folder->names.used = 0;
    // Without targets the model states are left as they are, since EndFolderTally returns before
    // reading them.
    if (tally->targets == NULL)
        return;
    const Survey *survey = tally->survey;
    // nameUnits starts at 0 and is filled next. Only the first folderStateSize bytes of each
    // model's state are cleared, and a model with an ownName callback then counts the folder's own
    // name in its state.
    SeenEntry own = {ownName, (uint32_t)strlen(ownName), 0, SeenFolder, 0, 0};
    own.nameUnits = Utf16Units(ownName, own.nameBytes);
    for (int m = 0; m < survey->modelCount; m++) {
        const FileSystemModel *model = survey->models[m];
        memset(folder->states[m].bytes, 0, model->folderStateSize);
        if (model->ownName != NULL)
            model->ownName(&own, folder->states[m].bytes);
    }
}

// The walker's figures of bucket, made room for; null without memory (the walker's tally then
// counts as failed).
static FolderFigures *WalkerFigures(SurveyTally *tally, int bucket)
{
    // Grows to twice the bucket index plus 16 slots: bucket 0 first gives 16, then bucket 20 gives
    // 56. The new slots are zeroed so their figures start empty; on failure the old array stays
    // and the walker is marked failed.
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

// Counts one refusal of kind by model m; its example is asked for while it has none.
static int Refuse(SurveyTally *tally, int m, enum Refusal kind)
{
    // The count always rises. 1 comes back only for the first refusal of a kind by a model while
    // it has no example and none is pending; kind 3, for example, sets bit 8 of
    // pendingRefusals[m]. The bit stays until KeepEntryPath clears it, so further refusals of that
    // kind before then ask for nothing.
    ModelRefusals *refusals = &tally->refusals[m];
    refusals->count[kind]++;
    if (refusals->hasExample[kind] || (tally->pendingRefusals[m] & (1u << kind)) != 0)
        return 0;
    tally->pendingRefusals[m] |= 1u << kind;
    return 1;
}

// What entry is on model's volume: sets seen's kind, size and what its data holds, or returns
// the refusal that keeps the format from storing it (RefusalCount: none).
static enum Refusal StoredAs(const FileSystemModel *model, const EntryFacts *entry,
                             SeenEntry *seen)
{
    // held is capped at size, so an unknown held of UINT64_MAX becomes the size.
    uint64_t held = entry->held < entry->size ? entry->held : entry->size;
    switch (entry->kind) {
    case EntryFile:
        seen->kind = SeenFile;
        seen->size = entry->size;
        seen->held = held;
        return RefusalCount;
    case EntryFolder:
        seen->kind = SeenFolder;
        return RefusalCount;
    // A format that keeps hard links stores a further name; any other copies the file again, size
    // and all.
    case EntryFurtherName:
        seen->kind = model->keepsHardLinks ? SeenFurtherName : SeenFile;
        seen->size = entry->size;
        seen->held = held;
        return RefusalCount;
    case EntrySpecial:
        seen->kind = SeenSpecial;
        return model->storesSpecialFiles ? RefusalCount : RefusedSpecialFiles;
    case EntryLink:
        // A refused link leaves seen as it came in; callers skip a refused entry, so its fields go
        // unread.
        if (model->links == LinksRefused)
            return RefusedLinks;
        // A format that follows links stores what the link names: a file becomes a copy of its
        // target, with targetSize as both size and held, while a folder, special file or dangling
        // link is refused.
        if (model->links == LinksStored || entry->linkTarget == LinkTargetUnknown) {
            seen->kind = SeenLink; // where the walk cannot tell, a name alone
            seen->size = entry->linkLength;
            return RefusalCount;
        }
        switch (entry->linkTarget) {
        case LinkToFile:
            seen->kind = SeenFile;
            seen->size = seen->held = entry->targetSize;
            return RefusalCount;
        case LinkToFolder:
            return RefusedFolderLinks;
        case LinkToSpecial:
            return RefusedSpecialFiles;
        default:
            return RefusedDanglingLinks;
        }
    // TallyEntry returns before reaching here for these, so this case is never costed.
    case EntrySelfOrParent:
        break;
    }
    return RefusalCount;
}

// The entry on every target: stored as each format's copier writes it, or refused.
static int TallyForTargets(SurveyTally *tally, FolderTally *folder, const EntryFacts *entry)
{
    // Each model first decides whether the entry can be stored at all, trying the format's own
    // kinds, refused characters, name length and case twins in that order, and only the first
    // refusal found counts. A stored entry is seen once per model through nameSeen, then costed
    // once per target on that model at the target's cluster size.
    const Survey *survey = tally->survey;
    int wanted = 0;
    int twin = 0;
    // AddFoldedName works on the folded name's hash; a result of 1 marks the entry as a twin, and
    // a negative one means no memory.
    if (survey->caseMatters) {
        int added = AddFoldedName(&folder->names, FoldedNameHash(entry->name));
        tally->failed |= added < 0;
        twin = added == 1;
    }
    SeenEntry base = {entry->name, (uint32_t)strlen(entry->name), 0, SeenFile, 0, 0};
    base.nameUnits = Utf16Units(entry->name, base.nameBytes);
    for (int m = 0; m < survey->modelCount; m++) {
        const FileSystemModel *model = survey->models[m];
        SeenEntry seen = base;
        enum Refusal refused = StoredAs(model, entry, &seen);
        if (refused == RefusalCount &&
            HasRefusedCharacter(entry->name, &survey->refusedCharacters[m]))
            refused = RefusedNameCharacters;
        // Length is in UTF-16 units or in bytes as the model says: a name of 300 bytes and 100
        // units passes a units model with longestName 255 but not a bytes one.
        if (refused == RefusalCount &&
            (model->nameInUnits ? seen.nameUnits : seen.nameBytes) > model->longestName)
            refused = RefusedNameTooLong;
        if (refused == RefusalCount && twin && model->caseTwins == RefusedCaseTwins)
            refused = RefusedCaseTwins;
        if (refused != RefusalCount) {
            wanted |= Refuse(tally, m, refused); // not written: it costs nothing there
            continue;
        }
        // Warned twins and too-large files are counted as refusals, yet unlike the refusals above
        // they are still stored and costed.
        if (twin && model->caseTwins == WarnedCaseTwins)
            wanted |= Refuse(tally, m, WarnedCaseTwins);
        int tooLarge = seen.kind == SeenFile && model->largestFile != 0 &&
                       seen.size > model->largestFile;
        if (tooLarge)
            wanted |= Refuse(tally, m, RefusedTooLargeFile); // counted all the same: the need
        model->nameSeen(&seen, folder->states[m].bytes);
        for (int i = 0; i < survey->targetCount; i++) {
            if (survey->targetModel[i] != m)
                continue;
            TargetTally *own = &tally->targets[i];
            // Folders are counted when their listing ends, and a further name adds no file.
            if (seen.kind != SeenFolder && seen.kind != SeenFurtherName)
                own->cost.files++;
            own->cost.tooLargeFiles += tooLarge;
            model->entryCost(&seen, survey->targets[i].clusterSize, &own->cost,
                             own->state.bytes);
        }
    }
    // Counted once per file entry, against the smallest limit of any model, and only for
    // EntryFile, so a link to a large file is not counted here. Up to SkipExampleCount examples
    // are asked for, and pendingLargeFile holds the size until KeepEntryPath.
    if (entry->kind == EntryFile && survey->smallestLargestFile != 0 &&
        entry->size > survey->smallestLargestFile) {
        tally->largeFiles++;
        if (tally->largeFileExamples < SkipExampleCount) {
            tally->pendingLargeFile = entry->size;
            wanted = 1;
        }
    }
    return wanted;
}

int TallyEntry(SurveyTally *tally, FolderTally *folder, const EntryFacts *entry)
{
    const Survey *survey = tally->survey;
    // A further name has been counted under the first; every other entry counts its size.
    uint64_t counted = entry->kind == EntryFurtherName ? 0 : entry->size;
    // Hidden entries always add to the hidden sums. They reach the totals, profile and buckets
    // only when survey->everything is set, while the targets see them either way.
    if (entry->hidden) {
        tally->hiddenFiles++;
        AddBytes(&tally->hiddenBytes, counted);
    }
    if (!entry->hidden || survey->everything) {
        AccountEntry(counted, &tally->raw, tally->allocated);
        // "." and ".." count in the totals only, since AccountEntry runs before this return.
        if (entry->kind == EntrySelfOrParent)
            return 0;
        int file = entry->kind == EntryFile;
        // Links and special files go into the profile at their reported size; folders and further
        // names do not go in at all.
        if (tally->profile != NULL && (file || entry->kind == EntryLink ||
                                       entry->kind == EntrySpecial))
            ProfileFile(tally->profile, entry->size);
        // Bucket figures take files only, rounded up at the survey's folderClusterSize; a missing
        // bucket slot leaves the walker failed and the file uncounted there.
        if (folder->bucket >= 0 && file) {
            FolderFigures *figures = WalkerFigures(tally, folder->bucket);
            if (figures != NULL) {
                figures->files++;
                AddBytes(&figures->raw, entry->size);
                AddRoundedUp(&figures->allocated, entry->size, survey->folderClusterSize);
            }
        }
    }
    if (tally->targets == NULL || entry->kind == EntrySelfOrParent)
        return 0;
    return TallyForTargets(tally, folder, entry);
}

// Each pending example gets a copy of this path: the large file, if one is pending and room
// remains, and every kind pending for every model. Pending marks are cleared even when the path is
// not stored, so each call ends with nothing pending.
void KeepEntryPath(SurveyTally *tally, const char *path)
{
    if (tally->pendingLargeFile != 0 && tally->largeFileExamples < SkipExampleCount) {
        LargeFileExample *example = &tally->largeFileExample[tally->largeFileExamples++];
        example->size = tally->pendingLargeFile;
        MakeExamplePath(path, strlen(path), NULL, example->path);
    }
    tally->pendingLargeFile = 0;
    for (int m = 0; tally->refusals != NULL && m < tally->survey->modelCount; m++) {
        for (int kind = 0; kind < RefusalCount; kind++)
            if ((tally->pendingRefusals[m] & (1u << kind)) != 0) {
                ModelRefusals *refusals = &tally->refusals[m];
                MakeExamplePath(path, strlen(path), NULL, refusals->example[kind]);
                refusals->hasExample[kind] = 1;
            }
        tally->pendingRefusals[m] = 0;
    }
}

// Called for each folder that BeginFolderTally started, after its entries, even without targets,
// since it empties the folded-name table. Each model may refuse the folder as too full; then every
// target pays one folder and its model's folderCost from that model's state of the folder.
int EndFolderTally(SurveyTally *tally, FolderTally *folder)
{
    ClearNames(&folder->names);
    if (tally->targets == NULL)
        return 0;
    const Survey *survey = tally->survey;
    int wanted = 0;
    for (int m = 0; m < survey->modelCount; m++) {
        const FileSystemModel *model = survey->models[m];
        if (model->folderTooFull != NULL && model->folderTooFull(folder->states[m].bytes))
            wanted |= Refuse(tally, m, RefusedTooManyEntries);
    }
    // The start folder's model states are kept for the models the survey uses; MergeTally passes
    // them on to the survey.
    if (folder->start) {
        memcpy(tally->startFolderStates, folder->states,
               (size_t)survey->modelCount * sizeof folder->states[0]);
        tally->sawStartFolder = 1;
    }
    for (int i = 0; i < survey->targetCount; i++) {
        const SurveyTarget *target = &survey->targets[i];
        TargetTally *own = &tally->targets[i];
        own->cost.folders++;
        target->model->folderCost(folder->states[survey->targetModel[i]].bytes,
                                  target->clusterSize, &own->cost, own->state.bytes);
    }
    return wanted;
}

// FinishSurvey ORs the mark upward through AddFigures, so every bucket above this one reads
// partial in its whole figures.
void MarkBucketPartial(SurveyTally *tally, int bucket)
{
    if (bucket < 0)
        return;
    FolderFigures *figures = WalkerFigures(tally, bucket);
    if (figures != NULL)
        figures->partial = 1;
}

int AddFolderBucket(Survey *survey, int parent, int depth, const char *name)
{
    // A folder whose parent has no bucket gets none either: its path would lack a name.
    int parentDepth = parent >= 0 ? survey->buckets[parent].depth : -1;
    // Depth must be one below the parent's: the start folder comes with parent -1 and depth 0, and
    // a folder at depth 2 needs a parent at depth 1. A parent bucket always exists before its
    // child, so a child's index is always larger, which FinishSurvey relies on.
    if (parentDepth != depth - 1)
        return -1;
    // Grows from 0 to 64 slots, then to 192; on failure the survey keeps its old array and the
    // folder gets no bucket.
    if (survey->bucketCount == survey->bucketsSize) {
        int size = survey->bucketsSize * 2 + 64;
        FolderBucket *grown =
            (FolderBucket *)realloc(survey->buckets, (size_t)size * sizeof *grown);
        if (grown == NULL)
            return -1;
        survey->buckets = grown;
        survey->bucketsSize = size;
    }
    size_t length = strlen(name);
    char *kept = (char *)malloc(length + 1);
    if (kept == NULL)
        return -1;
    memcpy(kept, name, length + 1);
    int bucket = survey->bucketCount++;
    FolderBucket *made = &survey->buckets[bucket];
    // Zeroed so that the own and whole figures start empty.
    memset(made, 0, sizeof *made);
    made->parent = parent;
    made->depth = depth;
    made->name = kept;
    return bucket;
}

static void AddFigures(FolderFigures *to, const FolderFigures *from)
{
    to->files += from->files;
    AddExactBytes(&to->raw, &from->raw);
    AddExactBytes(&to->allocated, &from->allocated);
    to->partial |= from->partial;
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
    AddExactBytes(&to->mostExtraBytes, &from->mostExtraBytes);
    to->files += from->files;
    to->folders += from->folders;
    to->tooLargeFiles += from->tooLargeFiles;
}

// Without an exclude list nothing is excluded; the count reaches the survey through MergeTally.
int TallyExcluded(SurveyTally *tally, const char *name, const char *relative)
{
    const ExcludeList *list = tally->survey->exclude;
    if (list == NULL || !IsExcluded(list, name, relative))
        return 0;
    tally->excluded++;
    return 1;
}

// Adds each model's refusals (one per model of survey, or null) to the survey's, keeping the
// first example of each kind.
static void AddRefusals(Survey *survey, const ModelRefusals *refusals)
{
    // The first example of a kind to arrive stays, so which path is kept depends on the order of
    // merges; nothing is added when either side has no refusals array.
    for (int m = 0; refusals != NULL && survey->refusals != NULL && m < survey->modelCount; m++)
        for (int kind = 0; kind < RefusalCount; kind++) {
            ModelRefusals *to = &survey->refusals[m];
            const ModelRefusals *from = &refusals[m];
            to->count[kind] += from->count[kind];
            if (!to->hasExample[kind] && from->hasExample[kind]) {
                memcpy(to->example[kind], from->example[kind], ExamplePathSize);
                to->hasExample[kind] = 1;
            }
        }
}

static void AddLargeFileExamples(Survey *survey, const LargeFileExample *examples, int count)
{
    // Examples are taken in order until the survey holds SkipExampleCount; later ones are dropped.
    for (int i = 0; i < count && survey->largeFileExamples < SkipExampleCount; i++)
        survey->largeFileExample[survey->largeFileExamples++] = examples[i];
}

// A target's model state joins the survey's only through mergeSurvey; without that callback the
// walker's state is not carried over.
void MergeTally(Survey *survey, SurveyTally *tally)
{
    AddExactBytes(&survey->rawBytes, &tally->raw);
    for (int i = 0; i < AccountedSizeCount; i++)
        AddExactBytes(&survey->allocatedBytes[i], &tally->allocated[i]);
    if (tally->profile != NULL)
        AddProfile(&survey->profile, tally->profile);
    if (tally->targets != NULL)
        for (int i = 0; i < survey->targetCount; i++) {
            AddTargetCost(&survey->targetCosts[i], &tally->targets[i].cost);
            const FileSystemModel *model = survey->targets[i].model;
            if (model->mergeSurvey != NULL)
                model->mergeSurvey(survey->targetStates[i].bytes, tally->targets[i].state.bytes);
        }
    survey->largeFiles += tally->largeFiles;
    survey->hiddenFiles += tally->hiddenFiles;
    survey->excludedEntries += tally->excluded;
    AddExactBytes(&survey->hiddenBytes, &tally->hiddenBytes);
    AddRefusals(survey, tally->refusals);
    AddLargeFileExamples(survey, tally->largeFileExample, tally->largeFileExamples);
    // Only buckets that both the walker and the survey hold are added; a bucket the walker never
    // touched adds nothing.
    for (int i = 0; i < tally->bucketsSize && i < survey->bucketCount; i++)
        AddFigures(&survey->buckets[i].own, &tally->buckets[i]);
    survey->tallyFailed |= tally->failed;
    // Only the walker that listed the start folder sets sawStartFolder, and its states replace the
    // survey's whole array.
    if (tally->sawStartFolder) {
        memcpy(survey->startFolderStates, tally->startFolderStates,
               sizeof survey->startFolderStates);
        survey->sawStartFolder = 1;
    }
    // Pointers are reset so that the tally holds no freed memory.
    free(tally->profile);
    free(tally->targets);
    free(tally->buckets);
    free(tally->refusals);
    tally->profile = NULL;
    tally->targets = NULL;
    tally->refusals = NULL;
    tally->buckets = NULL;
    tally->bucketsSize = 0;
}

void FinishSurvey(Survey *survey)
{
    // surveyCost adds what a target takes for the survey as a whole, from the model state merged
    // from every walker.
    for (int i = 0; i < survey->targetCount; i++) {
        const SurveyTarget *target = &survey->targets[i];
        if (target->model->surveyCost != NULL)
            target->model->surveyCost(survey->targetStates[i].bytes, target->clusterSize,
                                      &survey->targetCosts[i]);
    }
    // Each bucket's whole subtree: a bucket is made after the one above it, so going from the
    // last to the first finishes every bucket before it is added to its parent.
    for (int i = 0; i < survey->bucketCount; i++)
        survey->buckets[i].whole = survey->buckets[i].own;
    // Bucket 0 is left out because it is made first and so has no parent bucket. For buckets 0, 1
    // under 0, and 2 under 1: bucket 2's whole joins bucket 1's, then bucket 1's, now holding
    // bucket 2's, joins bucket 0's.
    for (int i = survey->bucketCount - 1; i > 0; i--) {
        const FolderBucket *bucket = &survey->buckets[i];
        if (bucket->parent >= 0)
            AddFigures(&survey->buckets[bucket->parent].whole, &bucket->whole);
    }
}

// What FinishSurvey added to cost for the whole survey, from the survey state and the counts
// it reads: a model's surveyCost adds bytes alone.
static TargetCost SurveyWideCost(const SurveyTarget *target, const TargetCost *cost,
                                 const void *state)
{
    // surveyCost runs on a zeroed cost carrying only the counts it reads, so afterwards the byte
    // fields hold just what it added. The counts are zeroed again, so subtracting the result
    // leaves the part's counts alone.
    TargetCost added;
    memset(&added, 0, sizeof added);
    if (target->model->surveyCost == NULL)
        return added;
    added.files = cost->files;
    added.folders = cost->folders;
    added.tooLargeFiles = cost->tooLargeFiles;
    target->model->surveyCost(state, target->clusterSize, &added);
    added.files = added.folders = added.tooLargeFiles = 0;
    return added;
}

void AddSurvey(Survey *total, const Survey *part)
{
    AddExactBytes(&total->rawBytes, &part->rawBytes);
    for (int i = 0; i < AccountedSizeCount; i++)
        AddExactBytes(&total->allocatedBytes[i], &part->allocatedBytes[i]);
    // A part's profile is added only when the total wants one; figures per bucket and the start
    // folder's states are not added.
    if (total->profileWanted)
        AddProfile(&total->profile, &part->profile);
    for (int i = 0; i < total->targetCount; i++) {
        // The part's costs as its walkers left them: what depends on the whole survey is
        // counted once, for the total, when it finishes.
        const SurveyTarget *target = &total->targets[i];
        // A part with fileBytes of 10000, of which its own surveyCost added 512, passes 9488 to
        // the total. The part must be planned with the same targets in the same order, since its
        // costs are read by the total's target index.
        TargetCost cost = part->targetCosts[i];
        TargetCost wide = SurveyWideCost(target, &cost, part->targetStates[i].bytes);
        cost.fileBytes = ExactDifference(&cost.fileBytes, &wide.fileBytes);
        cost.folderBytes = ExactDifference(&cost.folderBytes, &wide.folderBytes);
        cost.recordBytes = ExactDifference(&cost.recordBytes, &wide.recordBytes);
        cost.mostExtraBytes = ExactDifference(&cost.mostExtraBytes, &wide.mostExtraBytes);
        AddTargetCost(&total->targetCosts[i], &cost);
        if (target->model->mergeSurvey != NULL)
            target->model->mergeSurvey(total->targetStates[i].bytes, part->targetStates[i].bytes);
    }
    MergeSkips(&total->skips, &part->skips);
    total->largeFiles += part->largeFiles;
    AddLargeFileExamples(total, part->largeFileExample, part->largeFileExamples);
    total->hiddenFiles += part->hiddenFiles;
    AddExactBytes(&total->hiddenBytes, &part->hiddenBytes);
    total->excludedEntries += part->excludedEntries;
    AddRefusals(total, part->refusals);
    total->tallyFailed |= part->tallyFailed;
}

// Costs a folder that receives other folders: a fresh folder state given the empty name, then each
// name as a folder entry through nameSeen and entryCost, then one folder through folderCost. Names
// are not checked against the model's refusals, and no file is counted; total itself is const and
// stays unchanged.
void CountReceivingFolder(const Survey *total, int target, const char *const *names, int count,
                          TargetCost *cost, ModelSurveyState *state, ModelFolderState *folder)
{
    const SurveyTarget *asked = &total->targets[target];
    const FileSystemModel *model = asked->model;
    memset(folder->bytes, 0, sizeof folder->bytes);
    if (model->ownName != NULL) {
        SeenEntry own = {"", 0, 0, SeenFolder, 0, 0};
        model->ownName(&own, folder->bytes);
    }
    for (int i = 0; i < count; i++) {
        SeenEntry entry = {names[i], (uint32_t)strlen(names[i]), 0, SeenFolder, 0, 0};
        entry.nameUnits = Utf16Units(names[i], entry.nameBytes);
        model->nameSeen(&entry, folder->bytes);
        model->entryCost(&entry, asked->clusterSize, cost, state->bytes);
    }
    cost->folders++;
    model->folderCost(folder->bytes, asked->clusterSize, cost, state->bytes);
}
