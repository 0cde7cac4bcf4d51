// The images --image answers for: a file system as its mkfs makes it with its default options
// (and the cluster or block size, where one is given), then filled the way image builders fill
// it, with the folder's contents at the image's root. Each file of this folder implements the
// formats of one family; image_formats.cpp lists them. A format counts what the fill writes by
// a FileSystemModel's costs, which the survey adds up for it at each cluster size it needs.
#ifndef VORKANTH_SURVEY_IMAGES_IMAGE_FORMAT_H
#define VORKANTH_SURVEY_IMAGES_IMAGE_FORMAT_H

#include <stdint.h>

#include "survey/models/file_system_model.h"

// Cluster and block sizes by their step above 512 bytes: step i is 512 << i, to 32 MiB.
enum { ImageClusterSteps = 17 };

// What the survey counted for one image's format.
typedef struct {
    // The model's costs at each cluster size the answer needs (one given, or every one mkfs
    // may choose by itself), by step; null where not counted.
    const TargetCost *cost[ImageClusterSteps];
    const void *surveyState[ImageClusterSteps]; // the model's survey state of each, or null
    // The model's state of the start folder as its listing ended: its entries go to the
    // image's root folder. Null where the survey never listed it.
    const void *startFolder;
} ImageCosts;

// What decided an image's size.
enum ImageLimit {
    ImageLimitedBySpace,  // the clusters or blocks the contents take
    ImageLimitedByInodes, // the inodes mkfs makes for the size, fewer than the contents take
};

// The least image of a format that holds the folder.
typedef struct {
    uint64_t bytes;       // a whole multiple of the rounding asked for; 0: no image holds it
    uint32_t clusterSize; // of that image: given, or mkfs's own choice for its size
    uint64_t inodes;      // the inodes the contents take where mkfs makes a fixed number; else 0
    enum ImageLimit limitedBy;
    const char *noImage;  // where no image holds it: why, in the program's words; else null
} ImageSize;

typedef struct {
    const char *name;             // as --image takes it
    const FileSystemModel *model; // whose costs count what the fill writes
    uint32_t leastCluster;        // the cluster or block sizes NAME:SIZE takes, powers of two
    uint32_t mostCluster;
    // The cluster or block sizes mkfs may choose by itself, one bit per step: the costs the
    // answer needs where no size is given.
    uint32_t choices;
    // The least image whose size is a whole multiple of round (bytes, a multiple of 1024) that
    // mkfs makes with clusterSize, or with its own choice for the size where clusterSize is 0,
    // and that then holds what costs counts.
    void (*leastImage)(uint32_t clusterSize, uint64_t round, const ImageCosts *costs,
                       ImageSize *size);
} ImageFormat;

// The formats, in the order the help lists them; null-terminated.
extern const ImageFormat *const ImageFormats[];

// The format of a name as --image takes it (any case), or null.
const ImageFormat *FindImageFormat(const char *name, int length);

// The formats' names for a person, "fat32, exfat", in text (size bytes).
void ImageFormatNames(char *text, int size);

// The step of a cluster size (512 << step), or -1 for none.
int ImageClusterStep(uint32_t clusterSize);

#endif
