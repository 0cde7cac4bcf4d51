// exFAT as mkfs.exfat makes it. A folder is a run of 32-byte entries with no "." or "..": per
// name a file entry, a stream entry and one name entry per 15 UTF-16 units. An empty file has
// no cluster. The allocation bitmap and the up-case table are made by mkfs.
#include <string.h>

#include "survey/models/file_system_model.h"
#include "survey/models/folder_states.h"

enum { ExfatEntrySize = 32 };

// UTF-16 units one name entry holds.
enum { ExfatNameUnits = 15 };

// What a folder's listing adds up: its directory entries.
typedef struct {
    uint64_t entries;
} ExfatFolder;
static_assert(sizeof(ExfatFolder) <= ModelFolderStateSize, "a folder's state fits its room");

static void ExfatNameSeen(const SeenEntry *entry, void *state)
{
    ExfatFolder *folder = (ExfatFolder *)state;
    folder->entries += 2 + (entry->nameUnits + ExfatNameUnits - 1) / ExfatNameUnits;
}

// Every file's data in full: the copier writes each name of a file, and the file a link names,
// as a file of its own, and exFAT keeps no holes.
static void ExfatEntryCost(const SeenEntry *entry, uint32_t clusterSize, TargetCost *cost, void *)
{
    if (entry->kind == SeenFile)
        AddRoundedUp(&cost->fileBytes, entry->size, clusterSize);
}

// A folder is at most 256 MiB of entries.
static const uint64_t ExfatMostFolderBytes = (uint64_t)256 << 20;

static int ExfatFolderTooFull(const void *state)
{
    return ((const ExfatFolder *)state)->entries * ExfatEntrySize > ExfatMostFolderBytes;
}

// The characters no name may hold (besides the controls).
static const char ExfatRefusedCharacters[] = "\"*/:<>?\\|";

// The volume's root holds the label, bitmap and up-case entries in its one cluster, with room
// for the start folder's entries: the survey as a whole adds nothing. (At 512-byte clusters, 16
// entries, a start folder's name of more than 165 UTF-16 units takes a second root cluster,
// not counted.)
static void ExfatFolderCost(const void *state, uint32_t clusterSize, TargetCost *cost, void *)
{
    const ExfatFolder *folder = (const ExfatFolder *)state;
    uint64_t bytes = ExfatEntrySize * folder->entries;
    uint64_t taken = WholeClusters(bytes, clusterSize);
    AddBytes(&cost->folderBytes, taken > 0 ? taken : clusterSize); // never less than one
}

// mkfs refuses a volume of this many whole clusters or more ("cluster size is too small").
static const uint64_t ExfatMostVolumeClusters = (uint64_t)1 << 30;

uint64_t ExfatFolderEntries(const void *state)
{
    return ((const ExfatFolder *)state)->entries;
}

// An exFAT boot sector names the file system at 3; the cluster size is two powers of two, of
// sectors at 108 and of sectors a cluster at 109.
static int ExfatSignature(const unsigned char *start, uint32_t *clusterSize)
{
    if (memcmp(start + 3, "EXFAT   ", 8) != 0)
        return 0;
    *clusterSize = (uint32_t)1 << (start[108] + start[109]);
    return 1;
}

// The most data an exFAT volume with clusterSize holds: mkfs refuses 2^30 clusters or more.
static uint64_t ExfatLargestVolume(uint32_t clusterSize)
{
    return (ExfatMostVolumeClusters - 1) * clusterSize;
}

extern const FileSystemModel ExfatModel;
const FileSystemModel ExfatModel = {
    .name = "exfat",
    .leastCluster = 512,
    .mostCluster = 32u << 20,
    .largestFile = 0,
    .longestName = 255,
    .nameInUnits = 1,
    .refusedCharacters = ExfatRefusedCharacters,
    .refusesControls = 1,
    .caseTwins = RefusedCaseTwins,
    .links = LinksRefused,
    .storesSpecialFiles = 0,
    .keepsHardLinks = 0,
    .mostMountedCluster = 0,
    .fixedInodes = 0,
    .folderStateSize = sizeof(ExfatFolder),
    .surveyStateSize = 0,
    .ownName = NULL,
    .nameSeen = ExfatNameSeen,
    .entryCost = ExfatEntryCost,
    .folderCost = ExfatFolderCost,
    .folderTooFull = ExfatFolderTooFull,
    .mergeSurvey = NULL,
    .surveyCost = NULL,
    .largestVolume = ExfatLargestVolume,
    .capacity = ExfatCapacity,
    .ownCluster = ExfatOwnCluster,
    .mountTypes = "exfat",
    .windowsName = "exFAT",
    .readSignature = ExfatSignature,
};
