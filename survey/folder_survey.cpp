#include "survey/folder_survey.h"

#include <stdio.h>
#include <string.h>

#include "platform/entry_names.h"
#include "platform/winapi.h"
#include "survey/cluster_size.h"

AllocationTotalsRecord AllocationTotals;
uint32_t VolumeClusterSize;
int Recurse;
Survey WindowSurvey;

// What a folder pattern ends with after its last separator: every entry of the folder.
static const char AllEntries[] = "*.*";

// Hidden and system files are not counted; every directory is, whatever its attributes.
static int IsAdmitted(uint32_t attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return 1;
    return (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

// A link or junction: a folder that is a reparse point, or a reparse point without a size of
// its own, as a symbolic link to a file is. Files that are reparse points for other reasons
// (placeholders of cloud storage, deduplicated files) have their sizes and count as files.
static int IsLink(const FolderEntry *entry)
{
    if (!(entry->attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return 0;
    return (entry->attributes & FILE_ATTRIBUTE_DIRECTORY) || entry->size == 0;
}

// "." and ".." first: Wine lists a folder's ".." as a reparse point when the folder lies right
// inside a mount point, which is no link the user made.
static enum EntryKind EntryKindOf(const FolderEntry *entry)
{
    if (IsSelfOrParent(entry->name))
        return EntrySelfOrParent;
    if (IsLink(entry))
        return EntryLink;
    return entry->attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryFolder : EntryFile;
}

// Whether a failed search found a folder without any entry, such as an empty volume root,
// rather than one it could not list.
static int IsEmptyListing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
}

static void ReadEntry(const WIN32_FIND_DATAA *data, FolderEntry *entry)
{
    size_t length = strnlen(data->cFileName, sizeof entry->name - 1);
    memcpy(entry->name, data->cFileName, length);
    entry->name[length] = '\0';
    length = strnlen(data->cAlternateFileName, sizeof entry->shortName - 1);
    memcpy(entry->shortName, data->cAlternateFileName, length);
    entry->shortName[length] = '\0';
    entry->attributes = data->dwFileAttributes;
    entry->size = ((uint64_t)data->nFileSizeHigh << 32) | data->nFileSizeLow;
}

// How much of a pattern names its folder, the separator before "*.*" included.
static size_t FolderPartLength(const char *pattern)
{
    size_t keep = strlen(pattern);
    while (keep > 0 && pattern[keep - 1] != PATH_SEPARATOR)
        keep--;
    return keep;
}

// The path a person knows for a pattern's folder, or for an entry in it when name is given:
// "/data/*.*" is "/data", and with "sub" "/data/sub". A root keeps its separator ("C:\").
static void ExamplePath(const char *pattern, const char *name, char *path)
{
    size_t folder = FolderPartLength(pattern);
    if (name == NULL && folder > 1 && pattern[folder - 2] != ':')
        folder--; // the separator that only led to "*.*"
    MakeExamplePath(pattern, folder, name, path);
}

// Counts something passed over in the survey; its path is made only while it is still wanted
// as an example. A folder this walk could not search stays unreadable whatever the cause: the
// system's "path not found" also answers for a name the code page cannot spell, which did not
// vanish.
static void NoteSkip(PatternWalk *walk, enum SkipKind kind, const char *pattern,
                     const char *name, SkipCause cause)
{
    if (IsShortfall(kind))
        MarkBucketPartial(&walk->tally, walk->levelBucket);
    SurveySkipRecord *skips = &walk->survey->skips;
    if (!CountSkip(skips, kind))
        return;
    char path[ExamplePathSize];
    ExamplePath(pattern, name, path);
    KeepSkipExample(skips, kind, path, cause);
}

static const SkipCause PathTooLongCause = {ReasonPathTooLong, 0};

static void StartFolder(PatternWalk *walk, const char *pattern)
{
    walk->folders++;
    const Survey *survey = walk->survey;
    if (survey->progress != NULL) {
        char folder[ExamplePathSize];
        ExamplePath(pattern, NULL, folder);
        survey->progress(survey->progressContext, walk->folders, walk->entries, folder);
    }
}

// The name of a pattern's folder as its parent lists it: "/data/sub/*.*" gives "sub". The
// models of target volumes read it, and the figures per folder keep it.
static void OwnName(const char *pattern, char *name)
{
    size_t end = FolderPartLength(pattern);
    if (end > 0)
        end--; // the separator before "*.*"
    size_t start = end;
    while (start > 0 && pattern[start - 1] != PATH_SEPARATOR)
        start--;
    memcpy(name, pattern + start, end - start);
    name[end - start] = '\0';
}

// Whether the survey's exclude list leaves the entry name of the level pattern out (counted so
// where it does): by its name, and by its path below the start folder.
static int LeftOut(PatternWalk *walk, const char *pattern, const char *name)
{
    size_t end = FolderPartLength(pattern);
    char relative[PatternSize + 256];
    size_t below = end > walk->startLength ? end - walk->startLength : 0;
    if (below == 0)
        return TallyExcluded(&walk->tally, name, name);
    snprintf(relative, sizeof relative, "%.*s%s", (int)below, pattern + walk->startLength, name);
    return TallyExcluded(&walk->tally, name, relative);
}

// Walks one level from its open search (or none, when the folder could not be listed) and
// adds the level's entries to the walk's tally.
static void WalkSearch(PatternWalk *walk, const char *pattern, HANDLE search,
                       WIN32_FIND_DATAA *data)
{
    FolderTally level;
    char ownName[PatternSize] = "";
    if (walk->survey->targetCount > 0)
        OwnName(pattern, ownName);
    const int depth = walk->nextDepth;
    const int bucket = walk->levelBucket;
    BeginFolderTally(&walk->tally, &level, ownName, bucket, depth == 0);

    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (walk->survey->exclude != NULL && !IsSelfOrParent(data->cFileName) &&
                LeftOut(walk, pattern, data->cFileName))
                continue;
            // Hidden and system files reach the tally only for what a copy carries: the
            // table's rule leaves them out.
            int admitted = IsAdmitted(data->dwFileAttributes);
            if (!admitted && !WantsHiddenEntries(walk->survey))
                continue;
            walk->entries++;
            FolderEntry entry;
            ReadEntry(data, &entry);
            enum EntryKind kind = EntryKindOf(&entry);
            EntryFacts facts = PlainEntry(entry.name, kind, entry.size);
            facts.hidden = !admitted;
            if (kind == EntryLink && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY))
                facts.linkTarget = LinkToFolder; // a junction, or a link to a folder
            if (TallyEntry(&walk->tally, &level, &facts)) {
                char path[ExamplePathSize];
                ExamplePath(pattern, entry.name, path);
                KeepEntryPath(&walk->tally, path);
            }
            if (!admitted)
                continue; // counted for the targets alone, never walked or told
            if (kind == EntryLink) {
                // Its target lies elsewhere, or above: walking it could count a part of the
                // tree twice, or go round a loop for ever.
                NoteSkip(walk, SkipLink, pattern, entry.name, NoCause);
            } else if (Recurse && kind == EntryFolder) {
                walk->nextDepth = depth + 1;
                walk->parentBucket = bucket;
                DescendInto(walk, pattern, &entry);
                walk->levelBucket = bucket; // the level's own again, for what it still tells
            }
        } while (FindNextFileA(search, data));
        DWORD error = GetLastError();
        if (error != ERROR_NO_MORE_FILES) // what was read until then counts
            NoteSkip(walk, SkipUnreadable, pattern, NULL, CauseOfSystemError(error));
        FindClose(search);
    }
    if (EndFolderTally(&walk->tally, &level)) {
        char path[ExamplePathSize];
        ExamplePath(pattern, NULL, path);
        KeepEntryPath(&walk->tally, path);
    }
}

// The bucket of the level a pattern names: its own down to the depth of the figures per
// folder, else that of the level above; -1 when no figures per folder are made.
static int LevelBucketOf(PatternWalk *walk, const char *pattern)
{
    Survey *survey = walk->survey;
    if (survey->folderDepth < 0)
        return -1;
    if (walk->nextDepth > survey->folderDepth)
        return walk->parentBucket;
    // The start folder by its path, each below by the name its pattern has (the short name
    // where the long one could not be searched).
    char name[ExamplePathSize];
    if (walk->nextDepth == 0)
        ExamplePath(pattern, NULL, name);
    else
        OwnName(pattern, name);
    int bucket = AddFolderBucket(survey, walk->parentBucket, walk->nextDepth, name);
    return bucket >= 0 ? bucket : walk->parentBucket;
}

void WalkPattern(PatternWalk *walk, const char *pattern)
{
    walk->levelBucket = LevelBucketOf(walk, pattern);
    StartFolder(walk, pattern);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern, &data);
    DWORD error = GetLastError();
    if (search == INVALID_HANDLE_VALUE && !IsEmptyListing(error))
        NoteSkip(walk, SkipUnreadable, pattern, NULL, CauseOfSystemError(error));
    WalkSearch(walk, pattern, search, &data);
}

// The subfolder's pattern: the parent's up to and including its last separator, the name, a
// separator and "*.*". Returns 0 when it would not fit PatternSize.
static int MakeSubPattern(const char *pattern, const char *name, char *subPattern)
{
    size_t keep = FolderPartLength(pattern);
    size_t nameLength = strlen(name);
    if (keep + nameLength + 1 + sizeof AllEntries > PatternSize)
        return 0;
    memcpy(subPattern, pattern, keep);
    memcpy(subPattern + keep, name, nameLength);
    subPattern[keep + nameLength] = PATH_SEPARATOR;
    memcpy(subPattern + keep + nameLength + 1, AllEntries, sizeof AllEntries);
    return 1;
}

void DescendInto(PatternWalk *walk, const char *pattern, const FolderEntry *entry)
{
    char subPattern[PatternSize];
    int fits = MakeSubPattern(pattern, entry->name, subPattern);
    if (strchr(entry->name, '?') != NULL && entry->shortName[0] != '\0') {
        // "?" stands where the ANSI code page has no character for the name's own (no file
        // name may contain it on Windows). The long name may still work where the system
        // spells names another way; if not, the short name reaches the same folder.
        if (fits) {
            WIN32_FIND_DATAA data;
            HANDLE search = FindFirstFileA(subPattern, &data);
            if (search != INVALID_HANDLE_VALUE) {
                walk->levelBucket = LevelBucketOf(walk, subPattern);
                StartFolder(walk, subPattern);
                WalkSearch(walk, subPattern, search, &data);
                return;
            }
        }
        fits = MakeSubPattern(pattern, entry->shortName, subPattern);
    }
    if (!fits) {
        // Its own entry counted, its contents not.
        NoteSkip(walk, SkipTooLong, pattern, entry->name, PathTooLongCause);
        return;
    }
    WalkPattern(walk, subPattern);
}

enum SurveyPathState SurveyPathLength(const char *path)
{
    size_t length = strlen(path);
    if (length == 0)
        return SurveyPathNoFolder;
    if (path[length - 1] == PATH_SEPARATOR)
        length--;
    return length <= SurveyPathLimit ? SurveyPathFits : SurveyPathTooLong;
}

// The pattern of the folder at path: the path, a separator unless it ends with one (a volume
// root such as "C:\"), and "*.*". The path must have passed SurveyPathLength.
static void MakeRootPattern(const char *path, char *pattern)
{
    size_t length = strlen(path);
    memcpy(pattern, path, length);
    if (pattern[length - 1] != PATH_SEPARATOR)
        pattern[length++] = PATH_SEPARATOR;
    memcpy(pattern + length, AllEntries, sizeof AllEntries);
}

enum SurveyPathState CheckSurveyPath(const char *path)
{
    enum SurveyPathState state = SurveyPathLength(path);
    if (state != SurveyPathFits)
        return state;
    char pattern[PatternSize];
    MakeRootPattern(path, pattern);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern, &data);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        return SurveyPathFits;
    }
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED)
        return SurveyPathDenied;
    return error == ERROR_FILE_NOT_FOUND ? SurveyPathFits : SurveyPathNoFolder;
}

void WalkFolder(Survey *survey, const char *path)
{
    // Every walk descends into subfolders; the flag is the window's, and nothing clears it.
    Recurse = 1;
    StartSurvey(survey);
    if (SurveyPathLength(path) != SurveyPathFits) {
        // Callers refuse such paths; one that slips through is told, not walked.
        if (CountSkip(&survey->skips, SkipTooLong))
            KeepSkipExample(&survey->skips, SkipTooLong, path, PathTooLongCause);
        return;
    }
    char pattern[PatternSize];
    MakeRootPattern(path, pattern);
    PatternWalk walk;
    memset(&walk, 0, sizeof walk);
    walk.survey = survey;
    walk.parentBucket = -1;
    walk.levelBucket = -1;
    walk.startLength = FolderPartLength(pattern);
    BeginTally(&walk.tally, survey);
    WalkPattern(&walk, pattern);
    MergeTally(survey, &walk.tally);
    FinishSurvey(survey);
}

// As --target names them.
static const char *const WindowFileSystems[] = {"fat32", "exfat", "ntfs"};

const FileSystemModel *WindowFileSystem(int index)
{
    if (index < 0 || index >= (int)(sizeof WindowFileSystems / sizeof WindowFileSystems[0]))
        return NULL;
    const char *name = WindowFileSystems[index];
    return FindFileSystemModel(name, (int)strlen(name));
}

void SurveyFolder(const char *path)
{
    VolumeClusterSize = QueryClusterSize(path);
    // Beside the table's totals, what the target dialog answers: each file system it offers at
    // every cluster size, hidden and system files counted apart, as a copy carries them. No
    // profile or figures per folder.
    EndSurvey(&WindowSurvey);
    InitSurvey(&WindowSurvey);
    const FileSystemModel *model;
    for (int f = 0; (model = WindowFileSystem(f)) != NULL; f++) {
        for (uint32_t size = model->leastCluster;
             size != 0 && size <= model->mostCluster && WindowSurvey.targetCount < MostTargets;
             size *= 2) {
            WindowSurvey.targets[WindowSurvey.targetCount].model = model;
            WindowSurvey.targets[WindowSurvey.targetCount].clusterSize = size;
            WindowSurvey.targetCount++;
        }
    }
    WalkFolder(&WindowSurvey, path);
    SurveyTotals(&WindowSurvey, &AllocationTotals);
}
