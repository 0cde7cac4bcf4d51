#include "survey/folder_survey.h"

#include <errno.h>
#include <float.h>
#include <stdlib.h>
#include <string.h>

#include "platform/entry_names.h"
#include "platform/winapi.h"
#include "survey/cluster_size.h"
#include "survey/tally.h"

static_assert(LDBL_MANT_DIG == 64, "the totals need the 80-bit extended format");

const uint32_t ClusterSizeTable[ClusterSizeCount + 1] = {
    512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 0,
};

const uint32_t AccountedClusterSizes[AccountedSizeCount + 1] = {
    512,    1024,    2048,    4096,    8192,     16384,    32768,    65536,    131072,
    262144, 524288, 1048576, 2097152, 4194304, 8388608, 16777216, 33554432, 0,
};

FileSizeProfile *SurveyProfile;

int AccountedSizeIndex(uint32_t clusterSize)
{
    for (int i = 0; AccountedClusterSizes[i] != 0; i++)
        if (AccountedClusterSizes[i] == clusterSize)
            return i;
    return -1;
}

long double AllocatedAt(const AllocationTotalsRecord *totals, uint32_t clusterSize)
{
    int accounted = AccountedSizeIndex(clusterSize);
    return accounted >= 0 ? totals->AllocatedBytes[accounted] : 0.0L;
}

// The largest file of the second class (the first holds the empty files), and of the last but
// one: 512 bytes and 1 GiB.
enum { FirstClassShift = 9, LastClassShift = 30 };

uint64_t ProfileClassLimit(int profileClass)
{
    if (profileClass == 0)
        return 0;
    if (profileClass >= ProfileClassCount - 1)
        return UINT64_MAX;
    return (uint64_t)1 << (FirstClassShift + profileClass - 1);
}

static int ProfileClassOf(uint64_t size)
{
    if (size == 0)
        return 0;
    int profileClass = 1;
    while (profileClass < ProfileClassCount - 1 && size > ProfileClassLimit(profileClass))
        profileClass++;
    return profileClass;
}

void ProfileFile(FileSizeProfile *profile, uint64_t size)
{
    int profileClass = ProfileClassOf(size);
    profile->files[profileClass]++;
    FolderEntry entry;
    entry.size = size;
    AccountEntry(&entry, &profile->rawBytes[profileClass], profile->allocatedBytes[profileClass]);
}

AllocationTotalsRecord AllocationTotals;
int Recurse;
uint32_t VolumeClusterSize;
SurveySkipRecord SurveySkips;
uint64_t SurveyFoldersRead;
uint64_t SurveyEntriesRead;
void (*SurveyProgress)(uint64_t folders, uint64_t entries, const char *folder);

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

static enum EntryKind EntryKindOf(const FolderEntry *entry)
{
    if (entry->attributes & FILE_ATTRIBUTE_DIRECTORY)
        return EntryFolder;
    return IsLink(entry) ? EntryLink : EntryFile;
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

// The mark at the end of an example cut to fit: "…" in UTF-8.
static const char CutMark[] = "\xE2\x80\xA6";

// Drops an incomplete UTF-8 character at the end of the used bytes of text; returns the bytes
// kept. Bytes that are no UTF-8 at all are kept as they are.
static size_t WholeCharacters(const char *text, size_t used)
{
    size_t lead = used;
    while (lead > 0 && used - lead < 3 && ((unsigned char)text[lead - 1] & 0xC0) == 0x80)
        lead--;
    if (lead == 0)
        return used;
    unsigned char first = (unsigned char)text[lead - 1];
    size_t length = (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3
                    : (first & 0xF8) == 0xF0 ? 4 : 1;
    return length > 1 && lead - 1 + length > used ? lead - 1 : used;
}

void MakeExamplePath(const char *folder, size_t folderLength, const char *name, char *path)
{
    static const char separatorText[] = {PATH_SEPARATOR, '\0'};
    int separator = name != NULL && folderLength > 0 && folder[folderLength - 1] != PATH_SEPARATOR;
    const char *parts[3] = {folder, separatorText, name != NULL ? name : ""};
    size_t lengths[3] = {folderLength, separator ? 1u : 0u, name != NULL ? strlen(name) : 0};
    int cut = lengths[0] + lengths[1] + lengths[2] > ExamplePathSize - 1;
    size_t room = ExamplePathSize - 1 - (cut ? sizeof CutMark - 1 : 0);
    size_t used = 0;
    for (int i = 0; i < 3; i++) {
        size_t take = lengths[i] < room - used ? lengths[i] : room - used;
        memcpy(path + used, parts[i], take);
        used += take;
    }
    if (cut) {
        used = WholeCharacters(path, used);
        memcpy(path + used, CutMark, sizeof CutMark);
    } else {
        path[used] = '\0';
    }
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

static void CopyExample(char *to, const char *path)
{
    size_t length = strnlen(path, ExamplePathSize - 1);
    memcpy(to, path, length);
    to[length] = '\0';
}

int IsShortfall(enum SkipKind kind)
{
    return kind == SkipUnreadable || kind == SkipTooLong;
}

// Whether a kind is a failure with a cause, kept with the failures' examples.
static int HasCause(enum SkipKind kind)
{
    return kind != SkipLink && kind != SkipHardLink;
}

enum SkipKind FailureKind(SkipCause cause)
{
    return cause.reason == ReasonVanished ? SkipVanished : SkipUnreadable;
}

SkipCause CauseOfErrno(int error)
{
    SkipCause cause = {ReasonOther, error};
    switch (error) {
    case EACCES:
    case EPERM:
        cause.reason = ReasonNoAccess;
        break;
    case ENOENT:
    case ENOTDIR: // gone, and something else made in its place
        cause.reason = ReasonVanished;
        break;
    case EMFILE:
    case ENFILE:
        cause.reason = ReasonNoDescriptors;
        break;
    case ENOMEM:
        cause.reason = ReasonNoMemory;
        break;
    case EIO:
        cause.reason = ReasonIoError;
        break;
    case ENAMETOOLONG:
        cause.reason = ReasonNameTooLong;
        break;
    case ENOSPC:
        cause.reason = ReasonDiskFull;
        break;
    case EPIPE:
        cause.reason = ReasonBrokenPipe;
        break;
    case EBADF:
        cause.reason = ReasonBadDescriptor;
        break;
    }
    return cause;
}

SkipCause CauseOfSystemError(uint32_t error)
{
    SkipCause cause = {ReasonOther, (int)error};
    switch (error) {
    case ERROR_ACCESS_DENIED:
        cause.reason = ReasonNoAccess;
        break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        cause.reason = ReasonVanished;
        break;
    case ERROR_TOO_MANY_OPEN_FILES:
        cause.reason = ReasonNoDescriptors;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
        cause.reason = ReasonNoMemory;
        break;
    case ERROR_READ_FAULT:
        cause.reason = ReasonIoError;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        cause.reason = ReasonNameTooLong;
        break;
    }
    return cause;
}

int CountSkip(SurveySkipRecord *record, enum SkipKind kind)
{
    record->count[kind]++;
    int room = HasCause(kind) ? record->failures < SkipExampleCount
                                 : record->links < SkipExampleCount;
    return record->count[kind] == 1 || room;
}

void KeepSkipExample(SurveySkipRecord *record, enum SkipKind kind, const char *path,
                     SkipCause cause)
{
    if (record->count[kind] == 1) {
        CopyExample(record->first[kind], path);
        record->firstCause[kind] = cause;
    }
    if (HasCause(kind) && record->failures < SkipExampleCount) {
        record->failureCause[record->failures] = cause;
        CopyExample(record->failureExample[record->failures++], path);
    } else if (!HasCause(kind) && record->links < SkipExampleCount) {
        CopyExample(record->linkExample[record->links++], path);
    }
}

void MergeSkips(SurveySkipRecord *record, const SurveySkipRecord *walker)
{
    for (int kind = 0; kind < SkipKindCount; kind++) {
        if (record->count[kind] == 0 && walker->count[kind] > 0) {
            memcpy(record->first[kind], walker->first[kind], ExamplePathSize);
            record->firstCause[kind] = walker->firstCause[kind];
        }
        record->count[kind] += walker->count[kind];
    }
    for (int i = 0; i < walker->failures && record->failures < SkipExampleCount; i++) {
        record->failureCause[record->failures] = walker->failureCause[i];
        memcpy(record->failureExample[record->failures++], walker->failureExample[i],
               ExamplePathSize);
    }
    for (int i = 0; i < walker->links && record->links < SkipExampleCount; i++)
        memcpy(record->linkExample[record->links++], walker->linkExample[i], ExamplePathSize);
}

void ClearSkips(SurveySkipRecord *record)
{
    for (int kind = 0; kind < SkipKindCount; kind++)
        record->count[kind] = 0;
    record->failures = 0;
    record->links = 0;
}

// Counts something passed over; its path is made only while it is still wanted as an example.
// For the figures per folder: the depth below the start of the level walked next, the bucket
// of the level above it, and the bucket of the level being walked (-1: none).
static int NextDepth;
static int ParentBucket = -1;
static int LevelBucket = -1;

// A folder this walk could not search stays unreadable whatever the cause: the system's "path
// not found" also answers for a name the code page cannot spell, which did not vanish.
static void NoteSkip(enum SkipKind kind, const char *pattern, const char *name, SkipCause cause)
{
    if (IsShortfall(kind))
        MarkBucketPartial(LevelBucket);
    if (!CountSkip(&SurveySkips, kind))
        return;
    char path[ExamplePathSize];
    ExamplePath(pattern, name, path);
    KeepSkipExample(&SurveySkips, kind, path, cause);
}

// What a passed-over link or further name is: no failure.
static const SkipCause NoCause = {ReasonNone, 0};
static const SkipCause PathTooLongCause = {ReasonPathTooLong, 0};

void AccountEntry(const FolderEntry *entry, ExactBytes *raw, ExactBytes *allocated)
{
    AddBytes(raw, entry->size);
    if (entry->size == 0)
        return; // an empty entry occupies no cluster
    for (int i = 0; AccountedClusterSizes[i] != 0; i++)
        AddRoundedUp(&allocated[i], entry->size, AccountedClusterSizes[i]);
}

static void StartFolder(const char *pattern)
{
    SurveyFoldersRead++;
    if (SurveyProgress != NULL) {
        char folder[ExamplePathSize];
        ExamplePath(pattern, NULL, folder);
        SurveyProgress(SurveyFoldersRead, SurveyEntriesRead, folder);
    }
}

// The window's walk has one walker: its tally, merged when the survey ends.
static SurveyTally WindowTally;


// The name of a pattern's folder as its parent lists it: "/data/sub/*.*" gives "sub". Only the
// models of target volumes read it.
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

// Walks one level from its open search (or none, when the folder could not be listed) and
// adds the level's entries to the walk's tally.
static void WalkSearch(const char *pattern, HANDLE search, WIN32_FIND_DATAA *data)
{
    FolderTally level;
    char ownName[PatternSize] = "";
    if (SurveyTargetCount > 0)
        OwnName(pattern, ownName);
    const int depth = NextDepth;
    const int bucket = LevelBucket;
    BeginFolderTally(&level, ownName, bucket);

    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!IsAdmitted(data->dwFileAttributes))
                continue;
            SurveyEntriesRead++;
            FolderEntry entry;
            ReadEntry(data, &entry);
            if (IsSelfOrParent(entry.name)) {
                // Its reported size counts (0 on FAT and NTFS), nothing else: no name of its
                // own, and never walked. Wine lists a folder's ".." as a reparse point when the
                // folder lies right inside a mount point, which is no link the user made.
                AccountEntry(&entry, &WindowTally.raw, WindowTally.allocated);
                continue;
            }
            TallyEntry(&WindowTally, &level, entry.name, EntryKindOf(&entry), entry.size);
            if (IsLink(&entry)) {
                // Its target lies elsewhere, or above: walking it could count a part of the
                // tree twice, or go round a loop for ever.
                NoteSkip(SkipLink, pattern, entry.name, NoCause);
            } else if (Recurse && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                NextDepth = depth + 1;
                ParentBucket = bucket;
                DescendInto(pattern, &entry);
                LevelBucket = bucket; // the level's own again, for what it still tells
            }
        } while (FindNextFileA(search, data));
        DWORD error = GetLastError();
        if (error != ERROR_NO_MORE_FILES) // what was read until then counts
            NoteSkip(SkipUnreadable, pattern, NULL, CauseOfSystemError(error));
        FindClose(search);
    }
    EndFolderTally(&WindowTally, &level);
    FlushTallyTotals(&WindowTally); // the level's totals reach AllocationTotals as it ends
}

// The bucket of the level a pattern names: its own down to the depth of the figures per
// folder, else that of the level above; -1 when no figures per folder are made.
static int LevelBucketOf(const char *pattern)
{
    if (SurveyFolderDepth < 0)
        return -1;
    if (NextDepth > SurveyFolderDepth)
        return ParentBucket;
    char path[ExamplePathSize];
    ExamplePath(pattern, NULL, path);
    size_t length = strlen(path);
    char *kept = (char *)malloc(length + 1);
    if (kept != NULL)
        memcpy(kept, path, length + 1);
    int bucket = AddFolderBucket(ParentBucket, NextDepth, kept);
    return bucket >= 0 ? bucket : ParentBucket;
}

void WalkPattern(const char *pattern)
{
    LevelBucket = LevelBucketOf(pattern);
    StartFolder(pattern);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern, &data);
    DWORD error = GetLastError();
    if (search == INVALID_HANDLE_VALUE && !IsEmptyListing(error))
        NoteSkip(SkipUnreadable, pattern, NULL, CauseOfSystemError(error));
    WalkSearch(pattern, search, &data);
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

void DescendInto(const char *pattern, const FolderEntry *entry)
{
    if (IsSelfOrParent(entry->name))
        return;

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
                LevelBucket = LevelBucketOf(subPattern);
                StartFolder(subPattern);
                WalkSearch(subPattern, search, &data);
                return;
            }
        }
        fits = MakeSubPattern(pattern, entry->shortName, subPattern);
    }
    if (!fits) {
        // Its own entry counted, its contents not.
        NoteSkip(SkipTooLong, pattern, entry->name, PathTooLongCause);
        return;
    }
    WalkPattern(subPattern);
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

void ResetSurveyResults(void)
{
    AllocationTotals.RawBytes = 0;
    for (int i = 0; i < AccountedSizeCount; i++)
        AllocationTotals.AllocatedBytes[i] = 0;
    ResetTallies();
    if (SurveyProfile != NULL)
        memset(SurveyProfile, 0, sizeof *SurveyProfile);
    ClearSkips(&SurveySkips);
}

void SurveyFolder(const char *path)
{
    Recurse = 1;
    ResetSurveyResults();
    SurveyFoldersRead = 0;
    SurveyEntriesRead = 0;

    VolumeClusterSize = QueryClusterSize(path);

    if (SurveyPathLength(path) != SurveyPathFits) {
        // Callers refuse such paths; one that slips through is told, not walked.
        if (CountSkip(&SurveySkips, SkipTooLong))
            KeepSkipExample(&SurveySkips, SkipTooLong, path, PathTooLongCause);
        return;
    }
    char pattern[PatternSize];
    MakeRootPattern(path, pattern);
    BeginTally(&WindowTally);
    NextDepth = 0;
    ParentBucket = -1;
    WalkPattern(pattern);
    MergeTally(&WindowTally);
    MergeBuckets(&WindowTally);
    FinishTallies();
}
