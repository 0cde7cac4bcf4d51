// ext2, ext3 and ext4 images: mke2fs -t KIND [-b SIZE] -d FOLDER IMAGE SIZE with this
// machine's mke2fs.conf, which makes the file system (e2fsprogs 1.47.0: misc/mke2fs.c,
// lib/ext2fs/initialize.c, alloc_tables.c, mkjournal.c) and then writes the folder's contents
// into its root (misc/create_inode.c). The fill fails where a block or an inode is wanted and
// none is left; the blocks reserved for root do not stop it, libext2fs knows nothing of them.
#include "survey/images/image_format.h"

#include <stdint.h>

#include "survey/images/mke2fs_conf.h"
#include "survey/models/ext_mapping.h"
#include "survey/models/folder_states.h"

extern const FileSystemModel ExtBlockMapFillModel, ExtExtentFillModel;

// The inodes mke2fs takes itself: 1 to 10 are reserved (EXT2_GOOD_OLD_FIRST_INO 11), 11 is
// lost+found; an orphan file takes the next.
enum { ExtOwnInodes = 11 };

// The most inodes a file system has, blocks without 64bit.
static const uint64_t ExtMost32 = 0xFFFFFFFFu;

// mke2fs drops a last group that would not hold its own tables and 50 blocks more
// (ext2fs_initialize).
enum { ExtLastGroupSpare = 50 };

// A new file system as mke2fs makes it before the fill.
typedef struct {
    uint64_t blocks;       // after a too small last group is dropped
    uint64_t groups;
    uint64_t freeBlocks;   // left for the fill
    uint64_t inodes;
    uint64_t freeInodes;
    // For the search of the least image: the least requested blocks at which mke2fs could keep
    // one more group (before it, a block more leaves at most one block more free), and at which
    // it could give each group more inodes.
    uint64_t moreGroupsAt;
    uint64_t moreInodesAt;
    uint64_t inodesPerBlock;
} ExtVolume;

enum ExtMade {
    ExtMadeVolume,
    ExtTooSmall, // mke2fs refuses, or has no room for its own: a larger image may do
    ExtTooLarge, // mke2fs refuses, and every larger image too
};

static int IsPowerOf(uint64_t number, uint64_t base)
{
    while (number % base == 0)
        number /= base;
    return number == 1;
}

// Whether a group holds a copy of the superblock and the descriptors (ext2fs_bg_has_super).
static int HasSuper(uint64_t group, uint32_t features)
{
    if (group <= 1 || !(features & ExtSparseSuper))
        return 1;
    return (group & 1) != 0 && (IsPowerOf(group, 3) || IsPowerOf(group, 5) || IsPowerOf(group, 7));
}

// The groups below count that hold such a copy.
static uint64_t GroupsWithSuper(uint64_t count, uint32_t features)
{
    if (!(features & ExtSparseSuper))
        return count;
    uint64_t groups = count < 2 ? count : 2;
    for (uint64_t base = 3; base <= 7; base += 2)
        for (uint64_t power = base; power < count; power *= base)
            groups++;
    return groups;
}

// The descriptor blocks reserved for growing to 1024 times the size, or to 2^32 blocks
// (calc_reserved_gdt_blocks), at most a block's worth of pointers to them.
static uint64_t ReservedDescriptorBlocks(uint64_t blocks, uint64_t firstBlock, uint64_t groupBlocks,
                                         uint64_t perBlock, uint64_t descriptorBlocks,
                                         uint32_t blockSize)
{
    uint64_t mostBlocks = ExtMost32;
    if (blocks < mostBlocks / 1024)
        mostBlocks = blocks * 1024;
    uint64_t groups = ExtDivideUp(mostBlocks - firstBlock, groupBlocks);
    uint64_t reserved = ExtDivideUp(groups, perBlock);
    uint64_t most = blockSize / 4;
    // Fewer than the descriptors already there wraps around in mke2fs's unsigned count.
    return reserved < descriptorBlocks || reserved - descriptorBlocks > most
               ? most
               : reserved - descriptorBlocks;
}

// lost+found: made with a block, then grown a block at a time until 16 KiB and two blocks, at
// most EXT2_NDIR_BLOCKS (create_lost_and_found).
static uint64_t LostFoundBlocks(uint32_t blockSize)
{
    uint64_t blocks = 1, bytes = 0;
    for (int i = 1; i < ExtDirectBlocks; i++) {
        bytes += blockSize;
        if (bytes >= 16 * 1024 && bytes >= 2 * (uint64_t)blockSize)
            break;
        blocks++;
    }
    return blocks;
}

// The journal's blocks by the file system's (ext2fs_default_journal_size); 0 below 2048 blocks,
// where mke2fs makes none.
static uint64_t JournalBlocks(uint64_t blocks)
{
    static const struct {
        uint64_t below, journal;
    } Sizes[] = {
        {2048, 0},           {32768, 1024},        {256 * 1024, 4096},    {512 * 1024, 8192},
        {4096 * 1024, 16384}, {8192 * 1024, 32768}, {16384 * 1024, 65536}, {32768 * 1024, 131072},
    };
    for (const auto &size : Sizes)
        if (blocks < size.below)
            return size.journal;
    return 262144;
}

// The orphan file's blocks (ext2fs_default_orphan_file_blocks).
static uint64_t OrphanFileBlocks(uint64_t blocks)
{
    if (blocks < 128 * 1024)
        return 32;
    if (blocks < 2 * 1024 * 1024)
        return blocks / 4096;
    return 512;
}

// What the layout needs of a volume to place the journal.
typedef struct {
    const ExtSettings *settings;
    uint32_t features;
    uint64_t firstBlock, groupBlocks, groups, blocks;
    uint64_t superBlocks;  // a copy of the superblock with the descriptors, reserved ones too
    uint64_t tableBlocks;  // a group's bitmaps and inode table
    uint64_t madeBlocks;   // the root folder's, lost+found's and the resize inode's
} ExtPlan;

static uint64_t GroupSize(const ExtPlan *plan, uint64_t group)
{
    uint64_t first = plan->firstBlock + group * plan->groupBlocks;
    uint64_t end = first + plan->groupBlocks < plan->blocks ? first + plan->groupBlocks
                                                            : plan->blocks;
    return end - first;
}

// The blocks taken at a group's start before the journal: its copy of the superblock, its
// tables (with flex_bg the first group of a flex group holds the whole flex group's, which
// run on into the next groups where they do not fit), and in group 0 what mke2fs made.
static uint64_t TakenAtStart(const ExtPlan *plan, uint64_t group)
{
    uint64_t taken = HasSuper(group, plan->features) ? plan->superBlocks : 0;
    uint64_t flex = plan->settings->flexGroups;
    if (flex <= 1)
        taken += plan->tableBlocks;
    else {
        uint64_t first = group / flex * flex;
        uint64_t count = plan->groups - first < flex ? plan->groups - first : flex;
        uint64_t tables = count * plan->tableBlocks;
        for (uint64_t g = first; g < group && tables > 0; g++) {
            uint64_t room = GroupSize(plan, g) - (HasSuper(g, plan->features) ? plan->superBlocks : 0);
            tables -= tables < room ? tables : room;
        }
        taken += tables;
    }
    if (group == 0)
        taken += plan->madeBlocks;
    uint64_t size = GroupSize(plan, group);
    return taken < size ? taken : size;
}

// The extents of a journal of journal blocks: mke2fs puts it from the start of the middle
// group (of those beside it, the one with the most free blocks; with flex_bg from the first
// group of the middle flex group on: get_midpoint_journal_block), in the free runs from there,
// an extent of at most 32768 blocks each (ext2fs_fallocate).
static uint64_t JournalExtents(const ExtPlan *plan, uint64_t journal)
{
    uint64_t half = (plan->blocks - plan->firstBlock) / 2;
    uint64_t group = half > plan->firstBlock ? (half - plan->firstBlock) / plan->groupBlocks : 0;
    uint64_t flex = plan->settings->flexGroups;
    uint64_t start;
    if (flex > 1 && group > flex) {
        group &= ~(flex - 1);
        while (group < plan->groups && TakenAtStart(plan, group) == GroupSize(plan, group))
            group++;
        if (group == plan->groups)
            group = 0;
        start = group;
    } else
        start = group > 0 ? group - 1 : group;
    uint64_t end = group + 1 < plan->groups ? group + 1 : group;
    group = start;
    for (uint64_t g = start + 1; g <= end; g++)
        if (GroupSize(plan, g) - TakenAtStart(plan, g) >
            GroupSize(plan, group) - TakenAtStart(plan, group))
            group = g;
    uint64_t extents = 0, run = 0;
    // Once round the volume at most: a journal larger than the free blocks leaves no volume.
    for (uint64_t g = group, seen = 0; journal > 0 && seen <= plan->groups;
         g = g + 1 < plan->groups ? g + 1 : 0, seen++) {
        uint64_t taken = TakenAtStart(plan, g);
        if (taken > 0 && run > 0) {
            extents += ExtDivideUp(run, ExtMostExtentBlocks);
            run = 0;
        }
        uint64_t free = GroupSize(plan, g) - taken;
        uint64_t used = free < journal ? free : journal;
        run += used;
        journal -= used;
        if (g + 1 == plan->groups && run > 0) { // the rest comes from the volume's start
            extents += ExtDivideUp(run, ExtMostExtentBlocks);
            run = 0;
        }
    }
    return extents + ExtDivideUp(run, ExtMostExtentBlocks);
}

// What mke2fs makes of requested blocks with settings; the fill's blocks and inodes are then
// those left free.
static enum ExtMade ExtMakeVolume(const ExtSettings *settings, uint64_t requested,
                                  ExtVolume *volume)
{
    uint32_t blockSize = settings->blockSize;
    uint32_t features = settings->features;
    int shift = 0;
    while (((uint32_t)1 << shift) < blockSize)
        shift++;
    // Past 32 bits of blocks only with 64bit, and then without resize_inode (PRS).
    if (requested > ExtMost32) {
        if (!(features & ExtSixtyFour) && settings->autoSixtyFour && (features & ExtExtents))
            features |= ExtSixtyFour;
        if (!(features & ExtSixtyFour))
            return ExtTooLarge;
        features &= ~(uint32_t)ExtResizeInode;
    }
    if (requested > ((uint64_t)1 << (shift + 3 + 32)) - 1 || requested > UINT64_MAX / blockSize)
        return ExtTooLarge; // "too big to create a filesystem using a blocksize of ..."
    uint64_t inodes = requested * blockSize / settings->inodeRatio;
    if (inodes > ExtMost32) {
        if (!(features & ExtSixtyFour))
            return ExtTooLarge;
        inodes = ExtMost32;
    }
    if (inodes * settings->inodeSize >= requested * blockSize)
        return ExtTooSmall; // "inode_size * inodes_count too big"
    if (inodes < ExtOwnInodes + 1)
        inodes = ExtOwnInodes + 1;

    // ext2fs_initialize: groups, inodes per group, reserved descriptors; a last group too
    // small is dropped and the count made again.
    uint64_t firstBlock = blockSize == 1024 ? 1 : 0;
    uint64_t groupBlocks = ExtGroupBlocks(blockSize);
    uint64_t perBlock = blockSize / ((features & ExtSixtyFour) ? 64 : 32);
    uint64_t inodesPerBlock = blockSize / settings->inodeSize;
    uint64_t blocks = requested;
    uint64_t groups, descriptorBlocks, perGroup, tableBlocks, reserved, wanted, keptAt = 0;
    for (;;) {
        if (blocks <= firstBlock)
            return ExtTooSmall;
        groups = ExtDivideUp(blocks - firstBlock, groupBlocks);
        descriptorBlocks = ExtDivideUp(groups, perBlock);
        wanted = ExtDivideUp(inodes, groups);
        if (wanted > (uint64_t)blockSize * 8) {
            if (groupBlocks < 256)
                return ExtTooSmall;
            groupBlocks -= 8; // "try again with slightly different parameters"
            blocks = requested;
            keptAt = 0;
            continue;
        }
        if (wanted > 65536 - inodesPerBlock)
            wanted = 65536 - inodesPerBlock;
        for (;; wanted--) {
            // Whole inode-table blocks, then a multiple of 8 inodes.
            tableBlocks = ExtDivideUp(wanted, inodesPerBlock);
            perGroup = tableBlocks * inodesPerBlock;
            if (perGroup < 8)
                perGroup = 8;
            perGroup &= ~(uint64_t)7;
            tableBlocks = ExtDivideUp(perGroup, inodesPerBlock);
            if (perGroup * groups <= ExtMost32)
                break;
        }
        reserved = (features & ExtResizeInode)
                       ? ReservedDescriptorBlocks(blocks, firstBlock, groupBlocks, perBlock,
                                                  descriptorBlocks, blockSize)
                       : 0;
        if (reserved + descriptorBlocks > groupBlocks * 3 / 4)
            return ExtTooLarge; // mke2fs turns to meta_bg, which is not modelled here
        if (3 + tableBlocks + reserved + descriptorBlocks > groupBlocks)
            return ExtTooLarge; // "too many inodes"
        uint64_t lastTaken = 2 + tableBlocks;
        if (HasSuper(groups - 1, features))
            lastTaken += 1 + descriptorBlocks + reserved;
        uint64_t rest = (blocks - firstBlock) % groupBlocks;
        if (groups == 1 && rest != 0 && rest < lastTaken)
            return ExtTooSmall;
        if (rest != 0 && rest < lastTaken + ExtLastGroupSpare) {
            blocks -= rest;
            keptAt = blocks + lastTaken + ExtLastGroupSpare; // its tables only grow from here
            continue;
        }
        // A further group takes its bitmaps, an inode table block and 50 blocks at least.
        if (keptAt == 0)
            keptAt = firstBlock + groups * groupBlocks + 3 + ExtLastGroupSpare;
        break;
    }

    ExtPlan plan;
    plan.settings = settings;
    plan.features = features;
    plan.firstBlock = firstBlock;
    plan.groupBlocks = groupBlocks;
    plan.groups = groups;
    plan.blocks = blocks;
    plan.superBlocks = 1 + descriptorBlocks + reserved;
    plan.tableBlocks = 2 + tableBlocks;
    // The root folder's block, lost+found's, the resize inode's double indirect block.
    plan.madeBlocks = 1 + LostFoundBlocks(blockSize) + ((features & ExtResizeInode) ? 1 : 0);
    uint64_t taken = GroupsWithSuper(groups, features) * plan.superBlocks +
                     groups * plan.tableBlocks + plan.madeBlocks;
    int orphanFile = 0;
    if (features & ExtHasJournal) {
        uint64_t journal = JournalBlocks(blocks);
        if (journal > 0) {
            taken += journal + ((features & ExtExtents)
                                    ? ExtExtentTreeBlocks(JournalExtents(&plan, journal), blockSize)
                                    : ExtIndirectBlocks(journal, blockSize));
            orphanFile = (features & ExtOrphanFile) != 0;
        }
    }
    if (orphanFile) {
        uint64_t orphan = OrphanFileBlocks(blocks);
        taken += orphan + ((features & ExtExtents) ? 0 : ExtIndirectBlocks(orphan, blockSize));
    }
    if (taken >= blocks - firstBlock || perGroup * groups < ExtOwnInodes + (uint64_t)orphanFile)
        return ExtTooSmall; // no room for mke2fs's own blocks, or for its reserved inodes
    volume->blocks = blocks;
    volume->groups = groups;
    volume->freeBlocks = blocks - firstBlock - taken;
    volume->inodes = perGroup * groups;
    volume->moreGroupsAt = keptAt > requested ? keptAt : requested + 1;
    // The inodes grow with the blocks requested until each group wants one more.
    volume->moreInodesAt =
        inodes >= ExtMost32 || wanted >= 65536 - inodesPerBlock
            ? volume->moreGroupsAt
            : ExtDivideUp((wanted * groups + 1) * settings->inodeRatio, blockSize);
    volume->inodesPerBlock = inodesPerBlock;
    volume->freeInodes = volume->inodes - ExtOwnInodes - (uint64_t)orphanFile;
    return ExtMadeVolume;
}

// The formats: mke2fs's type, and how the fill maps blocks (ext4's model: by extents, its
// folder blocks with a checksum tail).
typedef struct {
    const char *kind;
    int extents;
} ExtKind;

static const ExtKind Ext2Kind = {"ext2", 0}, Ext3Kind = {"ext3", 0}, Ext4Kind = {"ext4", 1};

// What the contents take at a block size, besides what mke2fs made: blocks, and inodes besides
// its own.
typedef struct {
    uint64_t blocks;
    uint64_t inodes;
} ExtNeed;

// The largest file a block map holds: its pointers reach 12 + p + p^2 + p^3 blocks, and its
// count of 512-byte sectors has 32 bits (ext2 and ext3 are made without huge_file). Extents
// reach 2^32 - 1 blocks.
static int FileFits(uint64_t size, uint32_t blockSize, int extents)
{
    uint64_t blocks = ExtDivideUp(size, blockSize);
    if (extents)
        return blocks <= ExtMost32;
    uint64_t perBlock = blockSize / 4;
    if (blocks > ExtDirectBlocks + perBlock + perBlock * perBlock + perBlock * perBlock * perBlock)
        return 0;
    return (blocks + ExtIndirectBlocks(blocks, blockSize)) * (blockSize / 512) <= ExtMost32;
}

// What the contents need at blockSize: what the survey counted, the start folder's blocks
// counted as the root's, which already holds lost+found and whose first block mke2fs made.
// Returns why mke2fs cannot write them at that size, or null.
static const char *ContentsNeed(const ImageCosts *costs, uint32_t blockSize, int extents,
                                ExtNeed *need)
{
    int step = ImageClusterStep(blockSize);
    const TargetCost *cost = step >= 0 ? costs->cost[step] : NULL;
    if (cost == NULL)
        return "mke2fs.conf wählt eine Blockgröße, die hier nicht gezählt wurde";
    const void *survey = costs->surveyState[step];
    if (survey != NULL && !FileFits(ExtLargestFile(survey), blockSize, extents))
        return "eine Datei ist für diese Blockgröße zu groß";
    if (survey != NULL && ExtLongestLink(survey) >= blockSize)
        return "das Ziel einer Verknüpfung ist nicht kürzer als ein Block";
    ExactBytes total;
    TargetTotal(cost, &total);
    if (total.high != 0)
        return "zu groß für jedes Abbild";
    need->blocks = total.low / blockSize;
    if (costs->startFolder != NULL)
        need->blocks += ExtFolderBlocks(costs->startFolder, blockSize, extents, 1) - 1 -
                        ExtFolderBlocks(costs->startFolder, blockSize, extents, 0);
    need->inodes = cost->files + (cost->folders > 0 ? cost->folders - 1 : 0);
    return NULL;
}

// Whether a model of contents that maps as kind does counts at least what mke2fs with
// settings writes: block maps count no folder tail; extents count them where mke2fs writes
// none, and count inline data as blocks.
static const char *FillDiffers(const ExtKind *kind, const ExtSettings *settings)
{
    if (!kind->extents && (settings->features & (ExtExtents | ExtMetadataCsum)))
        return "mke2fs.conf gibt diesem Typ extent oder metadata_csum, was hier nicht "
               "nachgebildet ist";
    if (kind->extents && !(settings->features & ExtExtents))
        return "mke2fs.conf nimmt diesem Typ extent, was hier nicht nachgebildet ist";
    return NULL;
}

// The least image from least to below most bytes (multiples of round) that mke2fs makes with
// settings and whose free blocks and inodes then hold need; 0 where none in that range does.
// From the least that could, it goes up by what is missing: the free blocks grow by at most one
// a block, and the inodes only where each group gets more, until a group more comes (then
// they may grow by more at once), and only tries those sizes.
static uint64_t LeastBetween(const ExtSettings *settings, const ExtNeed *need, uint64_t round,
                             uint64_t least, uint64_t most)
{
    uint32_t blockSize = settings->blockSize;
    uint64_t ownInodes = ExtOwnInodes + ((settings->features & ExtOrphanFile) ? 1 : 0);
    uint64_t start = (need->blocks + 1) * blockSize;
    uint64_t bytes = (start > least ? start : least) / round * round;
    if (bytes < least || bytes < start)
        bytes += round;
    while (bytes < most) {
        uint64_t requested = bytes / blockSize;
        uint64_t next = requested + 1;
        ExtVolume volume;
        enum ExtMade made = ExtMakeVolume(settings, requested, &volume);
        if (made == ExtTooLarge)
            return 0;
        if (made == ExtMadeVolume) {
            int blocksHeld = volume.freeBlocks >= need->blocks;
            int inodesHeld = volume.freeInodes >= need->inodes;
            if (blocksHeld && inodesHeld)
                return bytes;
            if (!blocksHeld)
                next = requested + (need->blocks - volume.freeBlocks);
            if (!inodesHeld) {
                // Each group then wants at least this many inodes, a few less than it gets.
                uint64_t perGroup = ExtDivideUp(need->inodes + ownInodes, volume.groups);
                uint64_t lessBy = volume.inodesPerBlock + 8;
                uint64_t wanted = perGroup > lessBy + 1 ? perGroup - lessBy : 1;
                uint64_t wantedAt = ExtDivideUp(((wanted - 1) * volume.groups + 1) *
                                                    settings->inodeRatio,
                                                blockSize);
                uint64_t inodesAt = wantedAt > volume.moreInodesAt ? wantedAt : volume.moreInodesAt;
                if (inodesAt > next || blocksHeld)
                    next = inodesAt;
            }
            if (next > volume.moreGroupsAt)
                next = volume.moreGroupsAt;
        }
        uint64_t nextBytes = (next * blockSize + round - 1) / round * round;
        bytes = nextBytes > bytes ? nextBytes : bytes + round;
    }
    return 0;
}

// The size types mke2fs.conf sets apart, by the image's bytes (parse_fs_type): floppy, small,
// default, big, huge.
static const uint64_t SizeTypeStarts[] = {
    0, (uint64_t)3 << 20, (uint64_t)512 << 20, (uint64_t)4 << 40, (uint64_t)16 << 40,
};

static void ExtLeastImage(const ExtKind *kind, uint32_t clusterSize, uint64_t round,
                          const ImageCosts *costs, ImageSize *size)
{
    Mke2fsConf conf;
    ReadMke2fsConf(&conf);
    size->limitedBy = ImageLimitedBySpace;
    const char *why = NULL;
    int types = (int)(sizeof SizeTypeStarts / sizeof SizeTypeStarts[0]);
    for (int type = 0; type < types; type++) {
        uint64_t least = SizeTypeStarts[type];
        uint64_t most = type + 1 < types ? SizeTypeStarts[type + 1] : UINT64_MAX;
        ExtSettings settings;
        Mke2fsSettings(&conf, kind->kind, least, clusterSize, &settings);
        const char *refused = settings.refused != NULL ? settings.refused
                                                       : FillDiffers(kind, &settings);
        ExtNeed need;
        if (refused == NULL)
            refused = ContentsNeed(costs, settings.blockSize, kind->extents, &need);
        if (refused != NULL) {
            if (why == NULL)
                why = refused;
            continue;
        }
        uint64_t bytes = LeastBetween(&settings, &need, round, least, most);
        if (bytes == 0)
            continue;
        size->bytes = bytes;
        size->clusterSize = settings.blockSize;
        size->inodes = need.inodes + ExtOwnInodes + ((settings.features & ExtOrphanFile) ? 1 : 0);
        ExtNeed blocksAlone = need;
        blocksAlone.inodes = 0;
        if (LeastBetween(&settings, &blocksAlone, round, least, most) < bytes)
            size->limitedBy = ImageLimitedByInodes;
        return;
    }
    size->clusterSize = clusterSize;
    size->noImage = why;
}

// The blocks mke2fs keeps for root (its -m, 5 % by default): an ordinary user's copy on the
// mounted volume may not take them (statvfs's available blocks).
enum { ExtReservedPercent = 5 };

int ExtCapacity(const char *kind, uint64_t volumeBytes, uint32_t blockSize,
                VolumeCapacity *capacity)
{
    Mke2fsConf conf;
    ReadMke2fsConf(&conf);
    ExtSettings settings;
    Mke2fsSettings(&conf, kind, volumeBytes, blockSize, &settings);
    ExtVolume volume;
    if (settings.refused != NULL ||
        ExtMakeVolume(&settings, volumeBytes / settings.blockSize, &volume) != ExtMadeVolume)
        return 0;
    uint64_t reserved = volume.blocks * ExtReservedPercent / 100;
    // The kernel keeps back a 50th of the blocks, at most 4,096, where a file system has
    // extents, for what a write may need beyond its data (ext4_calculate_resv_clusters).
    if (settings.features & ExtExtents)
        reserved += volume.blocks / 50 < 4096 ? volume.blocks / 50 : 4096;
    uint64_t usable = volume.freeBlocks > reserved ? volume.freeBlocks - reserved : 0;
    capacity->usableBytes = usable * settings.blockSize;
    capacity->tableBytes = (volume.blocks - volume.freeBlocks) * settings.blockSize;
    capacity->freeInodes = volume.freeInodes;
    return 1;
}

uint32_t ExtOwnBlockSize(const char *kind, uint64_t volumeBytes)
{
    Mke2fsConf conf;
    ReadMke2fsConf(&conf);
    ExtSettings settings;
    Mke2fsSettings(&conf, kind, volumeBytes, 0, &settings);
    return settings.refused == NULL ? settings.blockSize : 0;
}

static void Ext2LeastImage(uint32_t clusterSize, uint64_t round, const ImageCosts *costs,
                           ImageSize *size)
{
    ExtLeastImage(&Ext2Kind, clusterSize, round, costs, size);
}

static void Ext3LeastImage(uint32_t clusterSize, uint64_t round, const ImageCosts *costs,
                           ImageSize *size)
{
    ExtLeastImage(&Ext3Kind, clusterSize, round, costs, size);
}

static void Ext4LeastImage(uint32_t clusterSize, uint64_t round, const ImageCosts *costs,
                           ImageSize *size)
{
    ExtLeastImage(&Ext4Kind, clusterSize, round, costs, size);
}

// Block sizes from 1 KiB (mke2fs's least) to 64 KiB (its most); by itself mke2fs.conf takes
// 1 KiB below 512 MiB and 4 KiB from there.
enum { ExtChoices = 1u << 1 | 1u << 3 };

extern const ImageFormat Ext2Image, Ext3Image, Ext4Image;
const ImageFormat Ext2Image = {
    .name = "ext2",
    .model = &ExtBlockMapFillModel,
    .leastCluster = 1024,
    .mostCluster = 65536,
    .choices = ExtChoices,
    .leastImage = Ext2LeastImage,
};
const ImageFormat Ext3Image = {
    .name = "ext3",
    .model = &ExtBlockMapFillModel,
    .leastCluster = 1024,
    .mostCluster = 65536,
    .choices = ExtChoices,
    .leastImage = Ext3LeastImage,
};
const ImageFormat Ext4Image = {
    .name = "ext4",
    .model = &ExtExtentFillModel,
    .leastCluster = 1024,
    .mostCluster = 65536,
    .choices = ExtChoices,
    .leastImage = Ext4LeastImage,
};
