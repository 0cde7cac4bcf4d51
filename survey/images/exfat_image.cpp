// exFAT images: mkfs.exfat with its defaults, filled by a copy (cp -r of the folder's contents
// into the mounted image's root).
#include "survey/images/image_format.h"

#include <stdint.h>

#include "survey/models/folder_states.h"

extern const FileSystemModel ExfatModel;

// mkfs.exfat's layout, as its boot sectors show it for images of many sizes and every cluster
// size: the FAT starts at 1 MiB and has a 4-byte entry for every whole cluster of the volume,
// rounded up to whole clusters; the cluster heap starts at the next MiB boundary after the FAT
// and takes every whole cluster up to the volume's end. In the heap, mkfs takes the allocation
// bitmap (a bit per heap cluster), the up-case table and the root folder's one cluster.
enum { ExfatEntrySize = 32, ExfatFatEntrySize = 4 };
enum { ExfatUpcaseBytes = 5836 }; // the up-case table mkfs writes, whatever the volume
static const uint64_t ExfatAlignment = 1u << 20; // of the FAT and of the cluster heap

// The entries mkfs puts in the root folder: the volume label's, the bitmap's, the up-case
// table's.
enum { ExfatRootEntries = 3 };

// mkfs refuses a volume of this many whole clusters or more ("cluster size is too small").
static const uint64_t ExfatMostVolumeClusters = (uint64_t)1 << 30;

// The heap clusters free for files and folders on a volume of volumeBytes just formatted with
// clusterSize, its root folder's one cluster taken; 0 where mkfs refuses it or leaves it no
// room.
static uint64_t ExfatFreeClusters(uint64_t volumeBytes, uint64_t clusterSize)
{
    uint64_t fatBytes = WholeClusters(volumeBytes / clusterSize * ExfatFatEntrySize, clusterSize);
    uint64_t heapOffset = (ExfatAlignment + fatBytes + ExfatAlignment - 1) / ExfatAlignment *
                          ExfatAlignment;
    if (heapOffset >= volumeBytes)
        return 0; // mkfs refuses: the FAT leaves no room for a heap
    uint64_t heapClusters = (volumeBytes - heapOffset) / clusterSize;
    uint64_t bitmapBytes = (heapClusters + 7) / 8;
    uint64_t formatClusters = WholeClusters(bitmapBytes, clusterSize) / clusterSize +
                              WholeClusters(ExfatUpcaseBytes, clusterSize) / clusterSize + 1;
    // With fewer heap clusters than that, mkfs places its structures past the heap's end: a
    // volume that holds nothing.
    return heapClusters > formatClusters ? heapClusters - formatClusters : 0;
}

// The heap clusters the folder's contents take at the image's root: every cost but the start
// folder's own clusters, and the root's clusters beyond the one mkfs made, which its entries
// and the start folder's fill. NoExfatVolume where no volume of the cluster size holds them.
static const uint64_t NoExfatVolume = UINT64_MAX;

static uint64_t ExfatNeededClusters(uint32_t clusterSize, const ImageCosts *costs)
{
    const TargetCost *cost = costs->cost[ImageClusterStep(clusterSize)];
    ExactBytes total;
    TargetTotal(cost, &total);
    if (total.high != 0 || total.low / clusterSize >= ExfatMostVolumeClusters)
        return NoExfatVolume;
    uint64_t startEntries = costs->startFolder != NULL ? ExfatFolderEntries(costs->startFolder) : 0;
    uint64_t startClusters = WholeClusters(ExfatEntrySize * startEntries, clusterSize) / clusterSize;
    if (startClusters == 0)
        startClusters = 1; // the model counts an empty folder's one cluster
    uint64_t rootClusters =
        WholeClusters(ExfatEntrySize * (ExfatRootEntries + startEntries), clusterSize) /
        clusterSize;
    return total.low / clusterSize - startClusters + (rootClusters - 1);
}

// The least image from least to most bytes (multiples of round) that mkfs formats with
// clusterSize and whose free clusters hold needed; 0 where none in that range does. No image
// below the first candidate holds it: the heap starts after 1 MiB, and mkfs takes three of its
// clusters at least. From there by the rounding, the first image that holds it is the least
// (the clusters free do not only grow with the volume: where the FAT passes a MiB, the heap
// starts a MiB later); the walk passes the FAT, the bitmap and the heap's alignment, a few
// thousand steps, a few million for the largest volumes.
static uint64_t ExfatLeastBetween(uint32_t clusterSize, uint64_t needed, uint64_t round,
                                  uint64_t least, uint64_t most)
{
    uint64_t volume = ExfatAlignment + (needed + 3) * clusterSize;
    if (volume < least)
        volume = least;
    volume = (volume + round - 1) / round * round;
    for (; volume <= most && volume / clusterSize < ExfatMostVolumeClusters; volume += round)
        if (ExfatFreeClusters(volume, clusterSize) >= needed)
            return volume;
    return 0;
}

// mkfs.exfat's own cluster size by the volume's size, as exfatprogs before 1.4 chooses it (1.4
// takes 512 bytes below 7 MiB): 4 KiB up to 256 MiB, 32 KiB up to 32 GiB, else 128 KiB.
static const struct {
    uint32_t clusterSize;
    uint64_t mostBytes;
} ExfatChoices[] = {
    {4096, (uint64_t)256 << 20},
    {32768, (uint64_t)32 << 30},
    {131072, UINT64_MAX},
};

static void ExfatLeastImage(uint32_t clusterSize, uint64_t round, const ImageCosts *costs,
                            ImageSize *size)
{
    size->limitedBy = ImageLimitedBySpace;
    if (clusterSize != 0) {
        size->clusterSize = clusterSize;
        uint64_t needed = ExfatNeededClusters(clusterSize, costs);
        if (needed != NoExfatVolume)
            size->bytes = ExfatLeastBetween(clusterSize, needed, round, 0, UINT64_MAX);
        return;
    }
    uint64_t least = 0;
    for (const auto &choice : ExfatChoices) {
        uint64_t needed = ExfatNeededClusters(choice.clusterSize, costs);
        uint64_t bytes = needed != NoExfatVolume ? ExfatLeastBetween(choice.clusterSize, needed, round,
                                                        least, choice.mostBytes)
                                    : 0;
        if (bytes != 0) {
            size->clusterSize = choice.clusterSize;
            size->bytes = bytes;
            return;
        }
        least = choice.mostBytes + 1;
    }
}

uint32_t ExfatOwnCluster(uint64_t volumeBytes)
{
    for (const auto &choice : ExfatChoices)
        if (volumeBytes <= choice.mostBytes)
            return choice.clusterSize;
    return 0;
}

// The volume's FAT and allocation bitmap are its tables; the up-case table and the root
// folder take their clusters as well, and are not usable.
int ExfatCapacity(uint64_t volumeBytes, uint32_t clusterSize, VolumeCapacity *capacity)
{
    if (volumeBytes / clusterSize >= ExfatMostVolumeClusters)
        return 0;
    uint64_t free = ExfatFreeClusters(volumeBytes, clusterSize);
    if (free == 0)
        return 0;
    uint64_t fatBytes = WholeClusters(volumeBytes / clusterSize * ExfatFatEntrySize, clusterSize);
    uint64_t heapOffset = (ExfatAlignment + fatBytes + ExfatAlignment - 1) / ExfatAlignment *
                          ExfatAlignment;
    uint64_t heapClusters = (volumeBytes - heapOffset) / clusterSize;
    capacity->usableBytes = free * clusterSize;
    capacity->tableBytes = fatBytes + WholeClusters((heapClusters + 7) / 8, clusterSize);
    capacity->freeInodes = 0;
    return 1;
}

extern const ImageFormat ExfatImage;
const ImageFormat ExfatImage = {
    .name = "exfat",
    .model = &ExfatModel,
    .leastCluster = 512,
    .mostCluster = 32u << 20,
    .choices = 1u << 3 | 1u << 6 | 1u << 8, // 4, 32 and 128 KiB
    .leastImage = ExfatLeastImage,
};
