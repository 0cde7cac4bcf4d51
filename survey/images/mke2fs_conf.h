// What mke2fs takes from mke2fs.conf for a file system of one kind and size: the block size,
// the bytes per inode, the inode size, the features. mke2fs reads the file each time it runs;
// so do the ext images, each time they are asked, and where there is none (and on Windows,
// where mke2fs has no such file) they take the settings mke2fs has built in.
#ifndef VORKANTH_SURVEY_IMAGES_MKE2FS_CONF_H
#define VORKANTH_SURVEY_IMAGES_MKE2FS_CONF_H

#include <stdint.h>

// The most of the file that is read: Debian's has about 700 bytes; a longer one is read to
// here, and a setting past it is not seen.
enum { Mke2fsConfSize = 16384 };

typedef struct {
    char text[Mke2fsConfSize];
} Mke2fsConf;

// The features that change what a new file system takes; the others mke2fs knows change
// nothing here.
enum ExtFeature {
    ExtSparseSuper = 1u << 0,  // backup superblocks in groups 0, 1 and powers of 3, 5 and 7 alone
    ExtResizeInode = 1u << 1,  // descriptor blocks reserved for growing, and their inode
    ExtHasJournal = 1u << 2,
    ExtExtents = 1u << 3,
    ExtFlexBg = 1u << 4,       // a flex group's bitmaps and inode tables together
    ExtMetadataCsum = 1u << 5, // a checksum tail in each folder block
    ExtSixtyFour = 1u << 6,    // 64-byte group descriptors, more than 2^32 blocks
    ExtOrphanFile = 1u << 7,
    ExtInlineData = 1u << 8,   // small files and folders in their inodes
    ExtChecksumSeed = 1u << 9, // changes nothing here, but leaves with metadata_csum
};

// mke2fs's settings for one file system.
typedef struct {
    uint32_t blockSize;  // the type's own; the one asked for where one is given
    uint32_t inodeRatio; // bytes per inode
    uint32_t inodeSize;
    uint32_t flexGroups; // groups per flex group, with flex_bg
    uint32_t features;   // ExtFeature bits
    int autoSixtyFour;   // 64bit where the blocks do not fit 32 bits
    // Why mke2fs refuses these settings, or why they are more than is modelled here, in the
    // program's words; else null.
    const char *refused;
} ExtSettings;

// Reads this machine's mke2fs.conf (where MKE2FS_CONFIG names one, that) into conf; where there
// is none, and on Windows, the one mke2fs has built in.
void ReadMke2fsConf(Mke2fsConf *conf);

// The settings mke2fs -t kind takes for an image of bytes: those of kind's section and of the
// size's ("floppy" below 3 MiB, "small" below 512 MiB, "big" from 4 TiB, "huge" from 16 TiB),
// with blockSize where one is given (0: the type's).
void Mke2fsSettings(const Mke2fsConf *conf, const char *kind, uint64_t bytes, uint32_t blockSize,
                    ExtSettings *settings);

#endif
