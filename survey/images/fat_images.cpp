// FAT images: mkfs.vfat with its defaults, filled by mcopy -s of each entry of the folder into
// the image's root ("::/").
#include "survey/images/image_format.h"
#include "survey/models/folder_states.h"

extern const FileSystemModel Fat32Model;

enum { FatEntrySize = 32, FatSectorsPerMebibyte = 2048 };

// Fewer clusters and every reader takes the volume for FAT16 (mkfs warns and formats it all the
// same, and mtools then finds no room in its root); more and mkfs refuses: entries have 28 bits.
static const uint64_t Fat32LeastClusters = 65525;
static const uint64_t Fat32MostClusters = 0x0FFFFFF5;

// The boot sector counts sectors in 32 bits: the largest image, in MiB, that mkfs uses whole.
static const uint64_t Fat32MostMebibytes = 0xFFFFFFFFull / FatSectorsPerMebibyte;

// The folder's contents at the root: every cost but the start folder's own clusters, and the
// root's clusters, which its entries fill (mkfs made the first).
static void Fat32LeastImage(uint32_t clusterSize, uint64_t round, const ImageCosts *costs,
                            ImageSize *size)
{
    const TargetCost *cost = costs->cost[ImageClusterStep(clusterSize)];
    size->clusterSize = clusterSize;
    size->limitedBy = ImageLimitedBySpace;
    ExactBytes total;
    TargetTotal(cost, &total);
    if (total.high != 0)
        return;
    uint64_t slots = costs->startFolder != NULL ? Fat32FolderSlots(costs->startFolder) : 0;
    uint64_t startClusters = WholeClusters(FatEntrySize * (2 + slots), clusterSize) / clusterSize;
    uint64_t rootClusters = WholeClusters(FatEntrySize * slots, clusterSize) / clusterSize;
    if (rootClusters == 0)
        rootClusters = 1;
    uint64_t needed = total.low / clusterSize - startClusters + rootClusters;
    if (needed < Fat32LeastClusters)
        needed = Fat32LeastClusters;
    uint64_t perCluster = clusterSize / 512;
    if (needed > Fat32MostClusters || Fat32DataClusters(Fat32MostMebibytes, perCluster) < needed)
        return;
    // Clusters only grow with the image (a MiB more is 2048 sectors, far more than the FATs
    // and the unused partial track can take back): the least size that holds them is found by
    // halving.
    uint64_t low = 1, high = Fat32MostMebibytes;
    while (low < high) {
        uint64_t middle = low + (high - low) / 2;
        if (Fat32DataClusters(middle, perCluster) >= needed)
            high = middle;
        else
            low = middle + 1;
    }
    if (Fat32DataClusters(low, perCluster) > Fat32MostClusters)
        return; // the least image that holds the folder already has too many clusters
    uint64_t bytes = low * FatSectorsPerMebibyte * 512;
    size->bytes = (bytes + round - 1) / round * round;
}

extern const ImageFormat Fat32Image;
const ImageFormat Fat32Image = {
    .name = "fat32",
    .model = &Fat32Model,
    .leastCluster = 512,
    .mostCluster = 65536,
    .choices = 0,
    .leastImage = Fat32LeastImage,
};
