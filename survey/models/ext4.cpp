// ext4 as mkfs.ext4 makes it: inodes, bitmaps and the journal are all made by mkfs, so files
// and folders cost their blocks alone. A folder is one block of entries while they fit, then a
// hashed tree of blocks. With inline_data, small files and folders live in their inodes.
#include "survey/models/file_system_model.h"
#include "survey/models/folder_states.h"

// Bytes of a block that "." and ".." take, and the checksum tail at its end.
enum { Ext4DotEntries = 24, Ext4Tail = 12 };

// The largest file kept in the inode with inline_data.
enum { Ext4InlineFile = 128 };

// An inline folder keeps its entries in two parts of its inode (256 bytes, as mke2fs makes
// them): the block map, 60 bytes of which the parent's inode number takes 4, and the extended
// attribute, 68 bytes. An entry goes whole into the first part that still has room for it (no
// entry spans the two); one that fits neither moves the folder to a block (measured: nine
// entries of 12 bytes stay inline, ten do not; a name of 60 bytes fits, one of 61 not).
enum { Ext4InlineMapRoom = 56, Ext4InlineAttributeRoom = 68 };

static uint64_t Align4(uint64_t bytes)
{
    return (bytes + 3) & ~(uint64_t)3;
}

// What a folder's listing adds up: the bytes of its entries' records.
typedef struct {
    uint64_t entryBytes;
} Ext4Folder;
static_assert(sizeof(Ext4Folder) <= ModelFolderStateSize, "a folder's state fits its room");

static uint64_t EntryBytes(const SeenEntry *entry)
{
    return Align4(8 + (uint64_t)entry->nameBytes);
}

static void Ext4NameSeen(const SeenEntry *entry, void *state)
{
    ((Ext4Folder *)state)->entryBytes += EntryBytes(entry);
}

// With inline_data: the entries' bytes, and how full each part of the inode is while the
// folder stays there.
typedef struct {
    uint64_t entryBytes;
    uint32_t mapUsed;
    uint32_t attributeUsed;
    int outOfInode;
} Ext4InlineFolder;
static_assert(sizeof(Ext4InlineFolder) <= ModelFolderStateSize, "a folder's state fits its room");

static void Ext4InlineNameSeen(const SeenEntry *entry, void *state)
{
    Ext4InlineFolder *folder = (Ext4InlineFolder *)state;
    uint64_t bytes = EntryBytes(entry);
    folder->entryBytes += bytes;
    if (folder->outOfInode)
        return;
    if (folder->mapUsed + bytes <= Ext4InlineMapRoom)
        folder->mapUsed += (uint32_t)bytes;
    else if (folder->attributeUsed + bytes <= Ext4InlineAttributeRoom)
        folder->attributeUsed += (uint32_t)bytes;
    else
        folder->outOfInode = 1;
}

// A link's target of this many bytes or more is kept in a block of its own; a shorter one in
// the inode (a fast link).
enum { Ext4FastLinkLimit = 60 };

// The blocks a file's data takes: its size in whole blocks, or where it has holes (cp and
// mke2fs keep them) the blocks it holds.
static void AddFileBlocks(const SeenEntry *entry, uint32_t clusterSize, TargetCost *cost)
{
    AddRoundedUp(&cost->fileBytes, entry->held < entry->size ? entry->held : entry->size,
                 clusterSize);
}

// Inodes are all made by mkfs: a file costs its data blocks, a link a block where its target
// is long, a further name, a special file and a short link nothing but their entries.
static void Ext4EntryCost(const SeenEntry *entry, uint32_t clusterSize, TargetCost *cost, void *)
{
    if (entry->kind == SeenFile)
        AddFileBlocks(entry, clusterSize, cost);
    else if (entry->kind == SeenLink && entry->size >= Ext4FastLinkLimit)
        AddBytes(&cost->fileBytes, clusterSize);
}

static void Ext4InlineEntryCost(const SeenEntry *entry, uint32_t clusterSize, TargetCost *cost,
                                void *survey)
{
    if (entry->kind == SeenFile && entry->size <= Ext4InlineFile)
        return; // kept in its inode
    Ext4EntryCost(entry, clusterSize, cost, survey);
}

static uint64_t FolderBlocks(uint64_t entries, uint32_t blockSize)
{
    if (entries <= blockSize - Ext4DotEntries - Ext4Tail)
        return 1;
    // A hashed tree: its root block, and leaves filled to about ln 2.
    long double leaf = (long double)(blockSize - Ext4Tail) * 0.693L;
    return 1 + (uint64_t)((long double)entries / leaf) + 1;
}

static void Ext4FolderCost(const void *state, uint32_t clusterSize, TargetCost *cost, void *)
{
    const Ext4Folder *folder = (const Ext4Folder *)state;
    AddBytes(&cost->folderBytes, FolderBlocks(folder->entryBytes, clusterSize) * clusterSize);
}

static void Ext4InlineFolderCost(const void *state, uint32_t clusterSize, TargetCost *cost,
                                 void *)
{
    const Ext4InlineFolder *folder = (const Ext4InlineFolder *)state;
    if (folder->outOfInode)
        AddBytes(&cost->folderBytes, FolderBlocks(folder->entryBytes, clusterSize) * clusterSize);
}

// The superblock lies at 1024: its magic number at 56, the block size as a power of two above
// 1 KiB at 24, the incompatible features at 96.
enum { Ext4SuperblockOffset = 1024, Ext4InlineDataFeature = 0x8000 };

// Whether start holds an ext2/3/4 superblock, with or without inline_data as asked.
static int IsExt4Superblock(const unsigned char *start, int inlineData, uint32_t *clusterSize)
{
    const unsigned char *super = start + Ext4SuperblockOffset;
    if (ReadLittle16(super + 56) != 0xEF53)
        return 0;
    if (((ReadLittle32(super + 96) & Ext4InlineDataFeature) != 0) != inlineData)
        return 0;
    *clusterSize = (uint32_t)1024 << ReadLittle32(super + 24);
    return 1;
}

static int Ext4Signature(const unsigned char *start, uint32_t *clusterSize)
{
    return IsExt4Superblock(start, 0, clusterSize);
}

static int Ext4InlineSignature(const unsigned char *start, uint32_t *clusterSize)
{
    return IsExt4Superblock(start, 1, clusterSize);
}

// Linux mounts ext4 with blocks up to its page size, 4 KiB on the machines this runs on; mkfs
// makes larger ones all the same.
enum { Ext4MostMountedBlock = 4096 };

// Inodes, bitmaps and journal are all made by mkfs: neither model adds anything for the survey
// as a whole.
// A volume mkfs.ext4 makes, for --capacity: with inline data or without, the same layout.
static int Ext4Capacity(uint64_t volumeBytes, uint32_t blockSize, VolumeCapacity *capacity)
{
    return ExtCapacity("ext4", volumeBytes, blockSize, capacity);
}

static uint32_t Ext4OwnBlockSize(uint64_t volumeBytes)
{
    return ExtOwnBlockSize("ext4", volumeBytes);
}

extern const FileSystemModel Ext4Model;
const FileSystemModel Ext4Model = {
    .name = "ext4",
    .leastCluster = 1024,
    .mostCluster = 65536,
    .largestFile = 0,
    .longestName = 255,
    .nameInUnits = 0,
    .refusedCharacters = NULL,
    .refusesControls = 0,
    .caseTwins = 0,
    .links = LinksStored,
    .storesSpecialFiles = 1,
    .keepsHardLinks = 1,
    .mostMountedCluster = Ext4MostMountedBlock,
    .fixedInodes = 1,
    .folderStateSize = sizeof(Ext4Folder),
    .surveyStateSize = 0,
    .ownName = NULL,
    .nameSeen = Ext4NameSeen,
    .entryCost = Ext4EntryCost,
    .folderCost = Ext4FolderCost,
    .folderTooFull = NULL,
    .mergeSurvey = NULL,
    .surveyCost = NULL,
    .largestVolume = NULL,
    .capacity = Ext4Capacity,
    .ownCluster = Ext4OwnBlockSize,
    .mountTypes = "ext4",
    .windowsName = NULL,
    .readSignature = Ext4Signature,
};

// The kernel's mount table names it ext4 too: without the device's own word it is taken for
// plain ext4, which comes first.
extern const FileSystemModel Ext4InlineModel;
const FileSystemModel Ext4InlineModel = {
    .name = "ext4-inline",
    .leastCluster = 1024,
    .mostCluster = 65536,
    .largestFile = 0,
    .longestName = 255,
    .nameInUnits = 0,
    .refusedCharacters = NULL,
    .refusesControls = 0,
    .caseTwins = 0,
    .links = LinksStored,
    .storesSpecialFiles = 1,
    .keepsHardLinks = 1,
    .mostMountedCluster = Ext4MostMountedBlock,
    .fixedInodes = 1,
    .folderStateSize = sizeof(Ext4InlineFolder),
    .surveyStateSize = 0,
    .ownName = NULL,
    .nameSeen = Ext4InlineNameSeen,
    .entryCost = Ext4InlineEntryCost,
    .folderCost = Ext4InlineFolderCost,
    .folderTooFull = NULL,
    .mergeSurvey = NULL,
    .surveyCost = NULL,
    .largestVolume = NULL,
    .capacity = Ext4Capacity,
    .ownCluster = Ext4OwnBlockSize,
    .mountTypes = "ext4",
    .windowsName = NULL,
    .readSignature = Ext4InlineSignature,
};
