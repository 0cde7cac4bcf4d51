#include "survey/folder_survey.h"

#include <float.h>
#include <string.h>

#include "platform/winapi.h"
#include "survey/cluster_size.h"

static_assert(LDBL_MANT_DIG == 64, "the totals need the 80-bit extended format");

const uint32_t ClusterSizeTable[ClusterSizeCount + 1] = {
    512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 0,
};

AllocationTotalsRecord AllocationTotals;
int Recurse;
uint32_t VolumeClusterSize;
uint64_t SurveyFoldersRead;
uint64_t SurveyEntriesRead;
void (*SurveyFolderStarted)(const char *pattern);

// What a folder pattern ends with after its last separator: every entry of the folder.
static const char AllEntries[] = "*.*";

// Hidden and system files are not counted; every directory is, whatever its attributes.
static int IsAdmitted(uint32_t attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return 1;
    return (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

static void ReadEntry(const WIN32_FIND_DATAA *data, FolderEntry *entry)
{
    size_t length = strnlen(data->cFileName, sizeof entry->name - 1);
    memcpy(entry->name, data->cFileName, length);
    entry->name[length] = '\0';
    entry->attributes = data->dwFileAttributes;
    entry->size = ((uint64_t)data->nFileSizeHigh << 32) | data->nFileSizeLow;
}

void AccountEntry(const FolderEntry *entry, long double *raw, long double *allocated)
{
    *raw += (long double)entry->size;
    if (entry->size == 0)
        return; // an empty entry occupies no cluster
    for (int i = 0; ClusterSizeTable[i] != 0; i++) {
        uint64_t cluster = ClusterSizeTable[i];
        allocated[i] += (long double)(((entry->size - 1) / cluster + 1) * cluster);
    }
}

void DescendInto(const char *pattern, const FolderEntry *entry)
{
    const char *name = entry->name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
        return;

    // The subfolder's pattern: the parent's up to and including its last separator, the
    // name, a separator and "*.*".
    size_t keep = strlen(pattern);
    while (keep > 0 && pattern[keep - 1] != PATH_SEPARATOR)
        keep--;
    size_t nameLength = strlen(name);
    if (keep + nameLength + 1 + sizeof AllEntries > PatternSize)
        return; // too deep for the buffers: the folder's own entry counted, its contents not

    char subPattern[PatternSize];
    memcpy(subPattern, pattern, keep);
    memcpy(subPattern + keep, name, nameLength);
    subPattern[keep + nameLength] = PATH_SEPARATOR;
    memcpy(subPattern + keep + nameLength + 1, AllEntries, sizeof AllEntries);
    WalkPattern(subPattern);
}

void WalkPattern(const char *pattern)
{
    long double raw = 0;
    long double allocated[ClusterSizeCount] = {0};

    SurveyFoldersRead++;
    if (SurveyFolderStarted != NULL)
        SurveyFolderStarted(pattern);

    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern, &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!IsAdmitted(data.dwFileAttributes))
                continue;
            SurveyEntriesRead++;
            FolderEntry entry;
            ReadEntry(&data, &entry);
            AccountEntry(&entry, &raw, allocated);
            if (Recurse && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY))
                DescendInto(pattern, &entry);
        } while (FindNextFileA(search, &data));
        FindClose(search);
    }

    AllocationTotals.RawBytes += raw;
    for (int i = 0; ClusterSizeTable[i] != 0; i++)
        AllocationTotals.AllocatedBytes[i] += allocated[i];
}

void SurveyFolder(const char *path)
{
    Recurse = 1;
    AllocationTotals.RawBytes = 0;
    for (int i = 0; i < ClusterSizeCount; i++)
        AllocationTotals.AllocatedBytes[i] = 0;
    SurveyFoldersRead = 0;
    SurveyEntriesRead = 0;

    VolumeClusterSize = QueryClusterSize(path);

    size_t length = strlen(path);
    int endsWithSeparator = length > 0 && path[length - 1] == PATH_SEPARATOR;
    size_t folderLength = endsWithSeparator ? length - 1 : length;
    if (length == 0 || folderLength > SurveyPathLimit)
        return; // callers refuse such paths; one that slips through is walked as empty

    char pattern[PatternSize];
    memcpy(pattern, path, length);
    if (!endsWithSeparator)
        pattern[length++] = PATH_SEPARATOR;
    memcpy(pattern + length, AllEntries, sizeof AllEntries);
    WalkPattern(pattern);
}
