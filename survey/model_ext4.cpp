// ext4 as mkfs.ext4 makes it: inodes, bitmaps and the journal are all made by mkfs, so files
// and folders cost their blocks alone. A folder is one block of entries while they fit, then a
// hashed tree of blocks. With inline_data, small files and folders live in their inodes.
#include "survey/file_system_model.h"

// Bytes of a block that "." and ".." take, and the checksum tail at its end.
enum { Ext4DotEntries = 24, Ext4Tail = 12 };

// The largest file and folder kept in the inode with inline_data.
enum { Ext4InlineFile = 128, Ext4InlineFolder = 124 };

static uint64_t Align4(uint64_t bytes)
{
    return (bytes + 3) & ~(uint64_t)3;
}

static void Ext4NameSeen(const SeenEntry *entry, FolderSums *folder)
{
    folder->sum[0] += Align4(8 + (uint64_t)entry->nameBytes);
}

static void Ext4EntryCost(const SeenEntry *entry, uint32_t clusterSize, TargetCost *cost)
{
    if (entry->hasData)
        AddRoundedUp(&cost->fileBytes, entry->size, clusterSize);
}

static void Ext4InlineEntryCost(const SeenEntry *entry, uint32_t clusterSize, TargetCost *cost)
{
    if (entry->hasData && entry->size > Ext4InlineFile)
        AddRoundedUp(&cost->fileBytes, entry->size, clusterSize);
}

static uint64_t FolderBlocks(uint64_t entries, uint32_t blockSize)
{
    if (entries <= blockSize - Ext4DotEntries - Ext4Tail)
        return 1;
    // A hashed tree: its root block, and leaves filled to about ln 2.
    long double leaf = (long double)(blockSize - Ext4Tail) * 0.693L;
    return 1 + (uint64_t)((long double)entries / leaf) + 1;
}

static void Ext4FolderCost(const FolderSums *folder, uint32_t clusterSize, TargetCost *cost)
{
    AddBytes(&cost->folderBytes, FolderBlocks(folder->sum[0], clusterSize) * clusterSize);
}

static void Ext4InlineFolderCost(const FolderSums *folder, uint32_t clusterSize,
                                 TargetCost *cost)
{
    if (folder->sum[0] <= Ext4InlineFolder)
        return;
    Ext4FolderCost(folder, clusterSize, cost);
}

static void Ext4SurveyCost(uint32_t, TargetCost *)
{
}

const FileSystemModel Ext4Model = {
    "ext4", 1024, 65536, 0,
    Ext4NameSeen, NULL, Ext4EntryCost, Ext4FolderCost, Ext4SurveyCost, NULL,
};

const FileSystemModel Ext4InlineModel = {
    "ext4-inline", 1024, 65536, 0,
    Ext4NameSeen, NULL, Ext4InlineEntryCost, Ext4InlineFolderCost, Ext4SurveyCost, NULL,
};
