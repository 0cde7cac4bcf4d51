// The layout mkfs.fat gives an image file: the FAT images of --image search it, and FAT32's
// model reads from it the largest volume a cluster size allows.
#ifndef VORKANTH_SURVEY_IMAGES_FAT_LAYOUT_H
#define VORKANTH_SURVEY_IMAGES_FAT_LAYOUT_H

#include <stdint.h>

typedef struct {
    int fatBits;          // 12, 16 or 32; 0 where mkfs refuses the size
    uint32_t perCluster;  // sectors of 512 bytes a cluster
    uint32_t sectors;     // the volume's, in whole tracks
    uint32_t reserved;    // sectors before the first FAT
    uint32_t fatSectors;  // of each of the two FATs
    uint32_t rootEntries; // of FAT12's and FAT16's root folder, which has a fixed size; 0 on FAT32
    uint32_t clusters;    // of the data area
} FatLayout;

// What mkfs.fat makes of an image file of kibibytes: a FAT of fatBits (-F 12, 16 or 32), or of
// its own choice by the size where fatBits is 0; perCluster sectors a cluster (-s), or its own
// choice where perCluster is 0.
void MakeFatLayout(uint64_t kibibytes, int fatBits, uint32_t perCluster, FatLayout *layout);

// The fewest and the most clusters a volume of each FAT type (12, 16, 32) has for its readers.
uint64_t FatLeastClusters(int fatBits);
uint64_t FatMostClusters(int fatBits);

// The most clusters a FAT32 image that mkfs.fat makes with perCluster sectors a cluster has:
// as many as the largest image's sector count leaves room for, or as FAT32 numbers.
uint64_t Fat32MostClusters(uint32_t perCluster);

#endif
