// FAT32 as mkfs.vfat -F 32 makes it and mcopy fills it. A folder is a chain of clusters of
// 32-byte entries: "." and "..", then per name one short entry, and before it one long-name
// entry per 13 UTF-16 units unless the name is a valid short name. The FAT itself is made
// whole by mkfs, so files and folders cost their clusters alone.
#include "survey/file_system_model.h"

// Bytes of one directory entry.
enum { FatEntrySize = 32 };

// UTF-16 units one long-name entry holds.
enum { FatLongNameUnits = 13 };

// The largest file FAT stores: its size field has 32 bits.
static const uint64_t FatLargestFile = 0xFFFFFFFFull;

static void Fat32NameSeen(const SeenEntry *entry, FolderSums *folder)
{
    uint64_t slots = 1;
    if (!entry->shortName)
        slots += (entry->nameUnits + FatLongNameUnits - 1) / FatLongNameUnits;
    folder->sum[0] += slots;
}

static void Fat32EntryCost(const SeenEntry *entry, uint32_t clusterSize, TargetCost *cost)
{
    if (entry->hasData)
        AddRoundedUp(&cost->fileBytes, entry->size, clusterSize);
}

static void Fat32FolderCost(const FolderSums *folder, uint32_t clusterSize, TargetCost *cost)
{
    uint64_t bytes = FatEntrySize * (2 + folder->sum[0]); // "." and ".." first
    AddBytes(&cost->folderBytes, WholeClusters(bytes, clusterSize));
}

static void Fat32SurveyCost(uint32_t, TargetCost *)
{
    // The volume's root has its cluster from mkfs, with room for the start folder's entry.
}

const FileSystemModel Fat32Model = {
    "fat32", 512, 65536, FatLargestFile,
    Fat32NameSeen, NULL, Fat32EntryCost, Fat32FolderCost, Fat32SurveyCost, NULL,
};
