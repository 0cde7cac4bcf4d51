// exFAT as mkfs.exfat makes it. A folder is a run of 32-byte entries with no "." or "..": per
// name a file entry, a stream entry and one name entry per 15 UTF-16 units. An empty file has
// no cluster. The allocation bitmap and the up-case table are made by mkfs.
#include <string.h>

#include "survey/models/file_system_model.h"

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

// mkfs.exfat's layout, as its boot sectors show it for images of many sizes and every cluster
// size: the FAT starts at 1 MiB and has a 4-byte entry for every whole cluster of the volume,
// rounded up to whole clusters; the cluster heap starts at the next MiB boundary after the FAT
// and takes every whole cluster up to the volume's end. In the heap, mkfs takes the allocation
// bitmap (a bit per heap cluster), the up-case table and the root folder's one cluster.
enum { ExfatFatEntrySize = 4 };
enum { ExfatUpcaseBytes = 5836 }; // the up-case table mkfs writes, whatever the volume
static const uint64_t ExfatAlignment = 1u << 20; // of the FAT and of the cluster heap
static const uint64_t ExfatMebibyte = 1u << 20;

// mkfs refuses a volume of this many whole clusters or more ("cluster size is too small").
static const uint64_t ExfatMostVolumeClusters = (uint64_t)1 << 30;

// The clusters free for files and folders on a volume of volumeBytes (a whole number of MiB)
// just formatted with clusterSize; 0 where mkfs refuses it or leaves it no room.
static uint64_t ExfatFreeClusters(uint64_t volumeBytes, uint64_t clusterSize)
{
    uint64_t fatBytes = WholeClusters(volumeBytes / clusterSize * ExfatFatEntrySize, clusterSize);
    uint64_t heapOffset = (ExfatAlignment + fatBytes + ExfatAlignment - 1) / ExfatAlignment *
                          ExfatAlignment;
    if (heapOffset >= volumeBytes)
        return 0; // mkfs refuses: the FAT leaves no room for a heap
    uint64_t heapClusters = (volumeBytes - heapOffset) / clusterSize;
    uint64_t bitmapBytes = (heapClusters + 7) / 8;
    uint64_t formatClusters = WholeClusters(bitmapBytes, clusterSize) / clusterSize +
                              WholeClusters(ExfatUpcaseBytes, clusterSize) / clusterSize + 1;
    // With fewer heap clusters than that, mkfs places its structures past the heap's end: a
    // volume that holds nothing.
    return heapClusters > formatClusters ? heapClusters - formatClusters : 0;
}

// The smallest whole number of MiB that mkfs.exfat formats with clusterSize and whose free
// clusters hold what cost counts (whole clusters all). The start folder's entry goes into the
// root folder's cluster, which mkfs made and which has room for it.
static uint64_t ExfatImageBytes(uint32_t clusterSize, const TargetCost *cost)
{
    ExactBytes total;
    TargetTotal(cost, &total);
    if (total.high != 0 || total.low / clusterSize >= ExfatMostVolumeClusters)
        return 0;
    uint64_t needed = total.low / clusterSize;
    if (needed == 0)
        needed = 1; // a survey has its start folder; a volume with no free cluster is no answer
    // No smaller volume holds it: the heap starts after 1 MiB, and mkfs takes at least three
    // of its clusters. Walking up from there, the first volume that holds it is the smallest;
    // the FAT, the bitmap and the alignment keep the walk to a few thousand MiB at most.
    uint64_t volumeBytes = (ExfatAlignment + (needed + 3) * clusterSize + ExfatMebibyte - 1) /
                           ExfatMebibyte * ExfatMebibyte;
    while (volumeBytes / clusterSize < ExfatMostVolumeClusters) {
        if (ExfatFreeClusters(volumeBytes, clusterSize) >= needed)
            return volumeBytes;
        volumeBytes += ExfatMebibyte;
    }
    return 0;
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
    .imageBytes = ExfatImageBytes,
    .largestVolume = ExfatLargestVolume,
    .mountTypes = "exfat",
    .windowsName = "exFAT",
    .readSignature = ExfatSignature,
};
