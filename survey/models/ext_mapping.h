// How ext2, ext3 and ext4 map a file's blocks, counted: block maps (indirect blocks) and extent
// trees. The fill's model (ext_fill.cpp) counts them for files and folders, the images
// (survey/images/ext_images.cpp) for mke2fs's journal.
#ifndef VORKANTH_SURVEY_MODELS_EXT_MAPPING_H
#define VORKANTH_SURVEY_MODELS_EXT_MAPPING_H

#include <stdint.h>

// The blocks an inode's i_block maps directly before the first indirect block
// (EXT2_NDIR_BLOCKS), and the extents it holds itself before the tree needs a block.
enum { ExtDirectBlocks = 12, ExtInodeExtents = 4 };

// The longest run of blocks one initialised extent maps (EXT_INIT_MAX_LEN).
static const uint64_t ExtMostExtentBlocks = 32768;

// The blocks of a group: a block bitmap's bits, at most 65528 (EXT2_MAX_BLOCKS_PER_GROUP).
static inline uint64_t ExtGroupBlocks(uint32_t blockSize)
{
    uint64_t bits = (uint64_t)blockSize * 8;
    return bits < 65528 ? bits : 65528;
}

static inline uint64_t ExtDivideUp(uint64_t amount, uint64_t unit)
{
    return amount / unit + (amount % unit != 0);
}

// The blocks of pointers a block-mapped file of blocks logical blocks takes, level by level
// (ext2fs_block_iterate3's order): indirect blocks of blockSize / 4 pointers past the direct
// blocks, double indirect blocks over them past the first, then a triple indirect block.
typedef struct {
    uint64_t single, twice, thrice;
} ExtIndirectLevels;

static inline ExtIndirectLevels ExtIndirectBlocksByLevel(uint64_t blocks, uint32_t blockSize)
{
    uint64_t perBlock = blockSize / 4;
    ExtIndirectLevels levels = {0, 0, 0};
    if (blocks <= ExtDirectBlocks)
        return levels;
    uint64_t left = blocks - ExtDirectBlocks;
    levels.single = 1;
    if (left <= perBlock)
        return levels;
    left -= perBlock;
    uint64_t doubled = left < perBlock * perBlock ? left : perBlock * perBlock;
    levels.single += ExtDivideUp(doubled, perBlock);
    levels.twice = 1;
    left -= doubled;
    if (left == 0)
        return levels;
    levels.single += ExtDivideUp(left, perBlock);
    levels.twice += ExtDivideUp(left, perBlock * perBlock);
    levels.thrice = 1;
    return levels;
}

static inline uint64_t ExtIndirectBlocks(uint64_t blocks, uint32_t blockSize)
{
    ExtIndirectLevels levels = ExtIndirectBlocksByLevel(blocks, blockSize);
    return levels.single + levels.twice + levels.thrice;
}

// The blocks an extent tree of extents takes beyond the four its inode holds: leaves of
// (blockSize - 12) / 12 extents, filled in order (libext2fs splits a leaf appended to without
// balancing it), and index blocks above them while the inode cannot hold the level.
static inline uint64_t ExtExtentTreeBlocks(uint64_t extents, uint32_t blockSize)
{
    uint64_t perBlock = (blockSize - 12) / 12;
    uint64_t blocks = 0;
    for (uint64_t level = extents; level > ExtInodeExtents;) {
        level = ExtDivideUp(level, perBlock);
        blocks += level;
    }
    return blocks;
}

#endif
