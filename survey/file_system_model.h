// What a folder takes on a freshly made volume of one kind: its files, its folders and the file
// system's own records. One file per file system implements a FileSystemModel; the tally
// (survey/tally.h) feeds every model that a survey was asked for, entry by entry and folder by
// folder, without keeping anything per entry.
#ifndef VORKANTH_SURVEY_FILE_SYSTEM_MODEL_H
#define VORKANTH_SURVEY_FILE_SYSTEM_MODEL_H

#include <stddef.h>
#include <stdint.h>

// A count of bytes that no real tree overflows (128 bits), added exactly in any order.
typedef struct {
    uint64_t low;
    uint64_t high;
} ExactBytes;

static inline void AddBytes(ExactBytes *to, uint64_t amount)
{
    to->low += amount;
    to->high += to->low < amount;
}

static inline void AddExactBytes(ExactBytes *to, const ExactBytes *amount)
{
    AddBytes(to, amount->low);
    to->high += amount->high;
}

// amount rounded up to whole units of unit, a power of two; 2^64 itself (which needs the high
// half) for an amount just below it.
static inline void AddRoundedUp(ExactBytes *to, uint64_t amount, uint64_t unit)
{
    if (amount == 0)
        return;
    uint64_t rounded = (amount + (unit - 1)) & ~(unit - 1);
    if (rounded < amount)
        to->high++; // exactly 2^64
    else
        AddBytes(to, rounded);
}

// The value as a long double: exact below 2^64, the nearest value above.
long double ExactValue(const ExactBytes *bytes);

// One entry of a folder as the models see it.
typedef struct {
    const char *name;   // as the walk read it: UTF-8 (on Windows the ANSI code page)
    uint32_t nameBytes; // the name's length in UTF-8 bytes
    uint32_t nameUnits; // in UTF-16 code units, as FAT, exFAT and NTFS store names
    int isFolder;
    int hasData;        // a file whose size counts; links and further names of a file
                        // counted before are names alone
    uint64_t size;      // of a file with data; 0 otherwise
} SeenEntry;

// A model's own sums over one folder's entries (what the folder itself will need), kept while
// the folder is listed.
enum { FolderSumCount = 4 };
typedef struct {
    uint64_t sum[FolderSumCount];
} FolderSums;

// What a survey takes on one target, a file system at one cluster size.
typedef struct {
    ExactBytes fileBytes;   // the files' data clusters
    ExactBytes folderBytes; // the folders' own clusters (directory entries, indexes)
    ExactBytes recordBytes; // the file system's records of the files and folders
    uint64_t files;         // entries other than folders
    uint64_t folders;       // folders listed, the start folder among them
    uint64_t tooLargeFiles; // files over the format's largest
    uint64_t modelCount[2]; // counts a model keeps for its records; added up like the rest
} TargetCost;

typedef struct {
    const char *name;       // as --target takes it
    uint32_t leastCluster;  // the cluster sizes the format and its mkfs allow, powers of two
    uint32_t mostCluster;
    uint64_t largestFile;   // the largest file the format stores; 0: no limit that matters
    // Adds an entry's part to the sums of the folder that holds it; once per entry.
    void (*nameSeen)(const SeenEntry *entry, FolderSums *folder);
    // Tells a folder's sums its own name (an entry of its parent) as its listing starts; null:
    // the model needs no such thing.
    void (*ownName)(const SeenEntry *folderEntry, FolderSums *folder);
    // Adds what an entry itself takes at clusterSize (its data, a record of its own) to cost.
    void (*entryCost)(const SeenEntry *entry, uint32_t clusterSize, TargetCost *cost);
    // Adds what a folder takes at clusterSize, from its sums, when its listing is done.
    void (*folderCost)(const FolderSums *folder, uint32_t clusterSize, TargetCost *cost);
    // Adds what depends on the whole survey (a table of records that grows in steps), once,
    // after every walker's costs were added up.
    void (*surveyCost)(uint32_t clusterSize, TargetCost *cost);
    // The smallest image, in whole MiB, that this format's mkfs makes with clusterSize and that
    // then holds what cost counts; 0 where the format has no such answer here.
    uint64_t (*imageBytes)(uint32_t clusterSize, const TargetCost *cost);
} FileSystemModel;

// The models, one file each.
extern const FileSystemModel Fat32Model;
extern const FileSystemModel ExfatModel;
extern const FileSystemModel NtfsModel;
extern const FileSystemModel Ext4Model;
extern const FileSystemModel Ext4InlineModel;

enum { FileSystemModelCount = 5 };
extern const FileSystemModel *const FileSystemModels[FileSystemModelCount];

// The model of a name as --target takes it, or null.
const FileSystemModel *FindFileSystemModel(const char *name, int length);

// Whether the model's format allows clusterSize.
int ModelAllowsCluster(const FileSystemModel *model, uint32_t clusterSize);

// The code point of the UTF-8 sequence at at (before end), its length in *length; 0 with a
// length of 1 for a byte that starts no valid sequence (on Windows an ANSI name beyond ASCII).
uint32_t Utf8CodePoint(const unsigned char *at, const unsigned char *end, int *length);

// The total a target takes: files, folders and records.
void TargetTotal(const TargetCost *cost, ExactBytes *total);

// Whole clusters of clusterSize for bytes (0 for 0), as bytes.
static inline uint64_t WholeClusters(uint64_t bytes, uint64_t clusterSize)
{
    return (bytes + clusterSize - 1) / clusterSize * clusterSize;
}

#endif
