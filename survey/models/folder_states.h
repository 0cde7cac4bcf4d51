// What the image formats (survey/images) read of a model's state of a folder: the entries its
// listing added up, which for the start folder go to an image's root folder; and of a model's
// state of a target over the whole survey.
#ifndef VORKANTH_SURVEY_MODELS_FOLDER_STATES_H
#define VORKANTH_SURVEY_MODELS_FOLDER_STATES_H

#include <stdint.h>

#include "survey/models/file_system_model.h"

// FAT: the folder's 32-byte entries, long names' among them, "." and ".." not.
uint64_t Fat32FolderSlots(const void *state);

// exFAT: the folder's 32-byte entries.
uint64_t ExfatFolderEntries(const void *state);

// ext2, ext3 and ext4 (kind) as mke2fs makes them with this machine's mke2fs.conf, for
// --capacity (survey/images/ext_images.cpp): usable are the blocks an ordinary user may write
// on the mounted volume;
// its tables all mke2fs takes itself (bitmaps, inode tables, journal, root and lost+found).
int ExtCapacity(const char *kind, uint64_t volumeBytes, uint32_t blockSize,
                VolumeCapacity *capacity);
uint32_t ExtOwnBlockSize(const char *kind, uint64_t volumeBytes);

// exFAT's volume as mkfs.exfat makes it, for --capacity (survey/images/exfat_image.cpp).
int ExfatCapacity(uint64_t volumeBytes, uint32_t clusterSize, VolumeCapacity *capacity);
uint32_t ExfatOwnCluster(uint64_t volumeBytes);

// ext2, ext3 and ext4 as mke2fs -d fills them: the blocks a folder takes at blockSize, those
// that map them among them, with extents (and each block's checksum tail) or block maps; as
// the image's root folder where root, which mke2fs made with lost+found in it.
uint64_t ExtFolderBlocks(const void *state, uint32_t blockSize, int extents, int root);

// What the fill's survey kept of a target: its largest file, its longest link's target.
uint64_t ExtLargestFile(const void *survey);
uint64_t ExtLongestLink(const void *survey);

#endif
