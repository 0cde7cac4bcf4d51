// exFAT as mkfs.exfat makes it. A folder is a run of 32-byte entries with no "." or "..": per
// name a file entry, a stream entry and one name entry per 15 UTF-16 units. An empty file has
// no cluster. The allocation bitmap and the up-case table are made by mkfs.
#include "survey/file_system_model.h"

enum { ExfatEntrySize = 32 };

// UTF-16 units one name entry holds.
enum { ExfatNameUnits = 15 };

static void ExfatNameSeen(const SeenEntry *entry, FolderSums *folder)
{
    folder->sum[0] += 2 + (entry->nameUnits + ExfatNameUnits - 1) / ExfatNameUnits;
}

static void ExfatEntryCost(const SeenEntry *entry, uint32_t clusterSize, TargetCost *cost)
{
    if (entry->hasData)
        AddRoundedUp(&cost->fileBytes, entry->size, clusterSize);
}

static void ExfatFolderCost(const FolderSums *folder, uint32_t clusterSize, TargetCost *cost)
{
    uint64_t bytes = ExfatEntrySize * folder->sum[0];
    uint64_t taken = WholeClusters(bytes, clusterSize);
    AddBytes(&cost->folderBytes, taken > 0 ? taken : clusterSize); // never less than one
}

static void ExfatSurveyCost(uint32_t, TargetCost *)
{
    // The volume's root holds the label, bitmap and up-case entries in its one cluster, with
    // room for the start folder's entries.
}

const FileSystemModel ExfatModel = {
    "exfat", 512, 32u << 20, 0,
    ExfatNameSeen, NULL, ExfatEntryCost, ExfatFolderCost, ExfatSurveyCost, NULL,
};
