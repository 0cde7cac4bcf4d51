// ext2, ext3 and ext4 as mke2fs -d fills them (misc/create_inode.c over libext2fs): every
// block the fill allocates, counted at the block size. mke2fs makes the inodes, bitmaps and
// journal before the fill; survey/images/ext_images.cpp counts those. Two kinds of mapping:
// ext2 and ext3 map a file's blocks by indirect blocks, ext4 by extents (and checks its
// folders' blocks, which costs each block a tail).
#include "survey/models/file_system_model.h"
#include "survey/models/ext_mapping.h"
#include "survey/models/folder_states.h"

// Bytes of a folder's first block that "." and ".." take (ext2fs_new_dir_block), and that the
// root folder's lost+found entry takes besides (mke2fs's create_lost_and_found).
enum { ExtDotBytes = 24, ExtLostFoundBytes = 20 };

// With metadata_csum, a folder block ends in a 12-byte tail that no entry may take
// (struct ext2_dir_entry_tail).
enum { ExtChecksumTail = 12 };

// A link's target shorter than i_block (60 bytes) is kept in the inode (ext2fs_symlink's fast
// link); a longer one takes a block.
enum { ExtFastLinkBytes = 60 };

// Entries by size in three classes, for the bound on a folder's blocks: up to 64 bytes (names of
// up to 56 bytes, most of them), up to 128, and longer.
enum { ExtEntryClasses = 3 };
static const uint32_t ExtClassBounds[ExtEntryClasses - 1] = {64, 128};

// A folder's listing: the bytes its entries take, "." and ".." among them; the smallest entry,
// the largest of each class, and the bytes of the entries above each class; and how many of
// its entries allocate blocks as they are written (which parts its own blocks into more
// extents).
typedef struct {
    uint64_t entryBytes;
    uint32_t allocating;
    uint32_t bytesAbove[ExtEntryClasses - 1]; // UINT32_MAX: past counting
    uint16_t smallestEntry;
    uint16_t largestEntry[ExtEntryClasses];
} ExtFillFolder;
static_assert(sizeof(ExtFillFolder) <= ModelFolderStateSize, "a folder's state fits its room");

// What one target keeps over the survey: the largest file, and the longest link's target,
// which mke2fs cannot write at some block sizes.
typedef struct {
    uint64_t largestFile;
    uint64_t longestLink;
} ExtFillSurvey;
static_assert(sizeof(ExtFillSurvey) <= ModelSurveyStateSize, "a target's state fits its room");

// An entry's record: 8 bytes and the name, to a multiple of 4 (EXT2_DIR_REC_LEN).
static uint32_t ExtEntryBytes(uint32_t nameBytes)
{
    return (8 + nameBytes + 3) & ~(uint32_t)3;
}

// The block of the file systems the survey reads sparse files on, 4 KiB as Linux makes them:
// where its data lies is known to that block.
static const uint32_t ExtSourceBlock = 4096;

// What of a file's data mke2fs copies: all of it, and of a sparse one (mke2fs copies the data
// between its holes) what it holds. A file smaller than a block that holds nothing is kept in
// its inode there (ext4's inline data): it is copied whole.
static uint64_t CopiedBytes(const SeenEntry *entry)
{
    if (entry->held >= entry->size || (entry->held == 0 && entry->size <= ExtSourceBlock))
        return entry->size;
    return entry->held;
}

// Whether writing the entry allocates a block: a file with data, a folder (its first block),
// a link too long for its inode.
static int Allocates(const SeenEntry *entry)
{
    switch (entry->kind) {
    case SeenFile:
        return CopiedBytes(entry) > 0;
    case SeenFolder:
        return 1;
    case SeenLink:
        return entry->size >= ExtFastLinkBytes;
    default:
        return 0;
    }
}

static void ExtFillNameSeen(const SeenEntry *entry, void *state)
{
    ExtFillFolder *folder = (ExtFillFolder *)state;
    uint32_t bytes = ExtEntryBytes(entry->nameBytes);
    if (folder->entryBytes == 0) {
        folder->entryBytes = ExtDotBytes;
        folder->smallestEntry = (uint16_t)bytes;
    }
    folder->entryBytes += bytes;
    if (bytes < folder->smallestEntry)
        folder->smallestEntry = (uint16_t)bytes;
    int entryClass = 0;
    while (entryClass < ExtEntryClasses - 1 && bytes > ExtClassBounds[entryClass]) {
        uint32_t *above = &folder->bytesAbove[entryClass++];
        *above = *above > UINT32_MAX - bytes ? UINT32_MAX : *above + bytes;
    }
    if (bytes > folder->largestEntry[entryClass])
        folder->largestEntry[entryClass] = (uint16_t)bytes;
    folder->allocating += Allocates(entry) && folder->allocating < UINT32_MAX;
}

// The most a sparse file of blocks logical blocks takes where it holds held of them (where they
// lie is not known): each held block needs at most one block on each level.
static uint64_t SparseIndirectBlocks(uint64_t blocks, uint64_t held, uint32_t blockSize)
{
    ExtIndirectLevels levels = ExtIndirectBlocksByLevel(blocks, blockSize);
    return (held < levels.single ? held : levels.single) +
           (held < levels.twice ? held : levels.twice) +
           (held < levels.thrice ? held : levels.thrice);
}

// The most extents a file of blocks takes, written at once into the free blocks after those
// taken before: a piece for each run of free blocks it reaches, where a run ends at a block
// group's start that holds something (a backup superblock, a flex group's tables, the
// journal), and each piece split into extents of at most 32768 blocks.
static uint64_t MostFileExtents(uint64_t blocks, uint32_t blockSize)
{
    uint64_t pieces = 1 + ExtDivideUp(blocks, ExtGroupBlocks(blockSize));
    return pieces + blocks / ExtMostExtentBlocks;
}

// The data blocks a file takes: its size in whole blocks, or where it is copied in part the
// blocks it holds; in blocks larger than those it was held in, each of those may lie in a
// block of its own.
static uint64_t DataBlocks(const SeenEntry *entry, uint32_t blockSize)
{
    uint64_t blocks = ExtDivideUp(entry->size, blockSize);
    uint64_t copied = CopiedBytes(entry);
    if (copied >= entry->size)
        return blocks;
    uint64_t held = ExtDivideUp(copied, blockSize < ExtSourceBlock ? blockSize : ExtSourceBlock);
    return held < blocks ? held : blocks;
}

static void NoteEntry(const SeenEntry *entry, ExtFillSurvey *survey)
{
    if (entry->kind == SeenFile && entry->size > survey->largestFile)
        survey->largestFile = entry->size;
    if (entry->kind == SeenLink && entry->size > survey->longestLink)
        survey->longestLink = entry->size;
}

static void ExtBlockMapEntryCost(const SeenEntry *entry, uint32_t blockSize, TargetCost *cost,
                                 void *survey)
{
    NoteEntry(entry, (ExtFillSurvey *)survey);
    if (entry->kind == SeenLink && entry->size >= ExtFastLinkBytes)
        AddBytes(&cost->fileBytes, blockSize);
    if (entry->kind != SeenFile)
        return;
    uint64_t data = DataBlocks(entry, blockSize);
    uint64_t logical = ExtDivideUp(entry->size, blockSize);
    AddBytes(&cost->fileBytes, data * blockSize);
    uint64_t pointers = data < logical ? SparseIndirectBlocks(logical, data, blockSize)
                                       : ExtIndirectBlocks(data, blockSize);
    AddBytes(&cost->recordBytes, pointers * blockSize);
}

static void ExtExtentEntryCost(const SeenEntry *entry, uint32_t blockSize, TargetCost *cost,
                               void *survey)
{
    NoteEntry(entry, (ExtFillSurvey *)survey);
    if (entry->kind == SeenLink && entry->size >= ExtFastLinkBytes)
        AddBytes(&cost->fileBytes, blockSize);
    if (entry->kind != SeenFile)
        return;
    uint64_t data = DataBlocks(entry, blockSize);
    AddBytes(&cost->fileBytes, data * blockSize);
    // Where it has holes, each held block may be an extent of its own.
    uint64_t extents = data < ExtDivideUp(entry->size, blockSize) ? data
                                                                : MostFileExtents(data, blockSize);
    AddBytes(&cost->recordBytes, ExtExtentTreeBlocks(extents, blockSize) * blockSize);
}

// The blocks of a linear folder whose entries ext2fs_link puts one after another, each into the
// first block with room for it, a new block added where none has (create_inode.c's add_link),
// in the order of their names, which the survey does not see. Where all entries have one size,
// as many as the first block and then each further one holds. Else a bound that holds for any
// order: every block but the last keeps less room than the least entry put into a block after
// it (that entry would have gone there), so less than the largest entry of the class of that
// least entry. A class's entries alone fill the blocks after a block kept with more room than
// the class below leaves, each but the last to room less the largest entry: their bytes bound
// how many such blocks there are.
static uint64_t LinkedBlocks(const ExtFillFolder *folder, uint64_t bytes, uint64_t fixedBytes,
                             uint32_t room)
{
    if (bytes <= room)
        return 1;
    uint32_t classLargest[ExtEntryClasses];
    uint32_t largest = 12; // where the smallest class has none, the least an entry takes
    for (int i = 0; i < ExtEntryClasses; i++) {
        if (folder->largestEntry[i] > largest)
            largest = folder->largestEntry[i];
        classLargest[i] = largest;
    }
    if (folder->smallestEntry == largest && folder->bytesAbove[0] != UINT32_MAX) {
        uint64_t entries = (bytes - fixedBytes) / largest;
        uint64_t first = (room - fixedBytes) / largest;
        return 1 + ExtDivideUp(entries - first, room / largest);
    }
    // Room, entries and what a block keeps are multiples of 4: a block kept with less room than
    // an entry of size e keeps e - 4 at most.
    uint64_t leastFill = room - largest + 4;
    uint64_t kept = 0; // beyond what each block may keep for the smallest class
    for (int i = 1; i < ExtEntryClasses; i++) {
        uint64_t above = folder->bytesAbove[i - 1];
        if (above == UINT32_MAX) { // past counting: any block may keep the most
            kept = UINT64_MAX;
            break;
        }
        if (above == 0)
            continue;
        uint64_t blocks = 1 + (above - ExtClassBounds[i - 1] - 4) / leastFill;
        kept += blocks * (classLargest[i] - classLargest[i - 1]);
    }
    uint64_t perBlock = kept == UINT64_MAX ? leastFill : room - classLargest[0] + 4;
    uint64_t extra = kept == UINT64_MAX ? 0 : kept;
    return 1 + (bytes - 12 + extra) / perBlock;
}

uint64_t ExtFolderBlocks(const void *state, uint32_t blockSize, int extents, int root)
{
    const ExtFillFolder *folder = (const ExtFillFolder *)state;
    uint32_t room = blockSize - (extents ? ExtChecksumTail : 0);
    // The entries mke2fs put in first, which never move: they only take room.
    uint64_t fixedBytes = ExtDotBytes + (root ? ExtLostFoundBytes : 0);
    uint64_t bytes = folder->entryBytes > 0 ? folder->entryBytes - ExtDotBytes + fixedBytes
                                            : fixedBytes;
    uint64_t blocks = LinkedBlocks(folder, bytes, fixedBytes, room);
    if (!extents)
        return blocks + ExtIndirectBlocks(blocks, blockSize);
    // Each block after the first lies in a row with the one before unless blocks were taken
    // between the two (an entry's data; lost+found's blocks after the root's first).
    uint64_t breaks = folder->allocating + (root ? 1 : 0);
    uint64_t pieces = 1 + (breaks < blocks - 1 ? breaks : blocks - 1);
    return blocks + ExtExtentTreeBlocks(pieces, blockSize);
}

static void ExtBlockMapFolderCost(const void *state, uint32_t blockSize, TargetCost *cost, void *)
{
    AddBytes(&cost->folderBytes, ExtFolderBlocks(state, blockSize, 0, 0) * blockSize);
}

static void ExtExtentFolderCost(const void *state, uint32_t blockSize, TargetCost *cost, void *)
{
    AddBytes(&cost->folderBytes, ExtFolderBlocks(state, blockSize, 1, 0) * blockSize);
}

static void ExtFillMergeSurvey(void *to, const void *from)
{
    ExtFillSurvey *into = (ExtFillSurvey *)to;
    const ExtFillSurvey *other = (const ExtFillSurvey *)from;
    if (other->largestFile > into->largestFile)
        into->largestFile = other->largestFile;
    if (other->longestLink > into->longestLink)
        into->longestLink = other->longestLink;
}

uint64_t ExtLargestFile(const void *survey)
{
    return ((const ExtFillSurvey *)survey)->largestFile;
}

uint64_t ExtLongestLink(const void *survey)
{
    return ((const ExtFillSurvey *)survey)->longestLink;
}

// Neither model is a target of its own (--target ext4 is what a kernel's copy writes): the
// image formats ext2 and ext3 use the first, ext4 the second.
extern const FileSystemModel ExtBlockMapFillModel;
const FileSystemModel ExtBlockMapFillModel = {
    .name = "ext2",
    .leastCluster = 1024,
    .mostCluster = 65536,
    .largestFile = 0, // by the block size: the image format tells
    .longestName = 255,
    .nameInUnits = 0,
    .refusedCharacters = NULL,
    .refusesControls = 0,
    .caseTwins = 0,
    .links = LinksStored,
    .storesSpecialFiles = 1,
    .keepsHardLinks = 1,
    .mostMountedCluster = 4096,
    .fixedInodes = 1,
    .folderStateSize = sizeof(ExtFillFolder),
    .surveyStateSize = sizeof(ExtFillSurvey),
    .ownName = NULL,
    .nameSeen = ExtFillNameSeen,
    .entryCost = ExtBlockMapEntryCost,
    .folderCost = ExtBlockMapFolderCost,
    .folderTooFull = NULL,
    .mergeSurvey = ExtFillMergeSurvey,
    .surveyCost = NULL,
    .largestVolume = NULL,
    .capacity = NULL, // the layout is the images' (survey/images/ext_images.cpp)
    .ownCluster = NULL,
    .mountTypes = NULL,
    .windowsName = NULL,
    .readSignature = NULL,
};

extern const FileSystemModel ExtExtentFillModel;
const FileSystemModel ExtExtentFillModel = {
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
    .mostMountedCluster = 4096,
    .fixedInodes = 1,
    .folderStateSize = sizeof(ExtFillFolder),
    .surveyStateSize = sizeof(ExtFillSurvey),
    .ownName = NULL,
    .nameSeen = ExtFillNameSeen,
    .entryCost = ExtExtentEntryCost,
    .folderCost = ExtExtentFolderCost,
    .folderTooFull = NULL,
    .mergeSurvey = ExtFillMergeSurvey,
    .surveyCost = NULL,
    .largestVolume = NULL,
    .capacity = NULL, // the layout is the images' (survey/images/ext_images.cpp)
    .ownCluster = NULL,
    .mountTypes = NULL,
    .windowsName = NULL,
    .readSignature = NULL,
};
