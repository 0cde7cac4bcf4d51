// FAT images: mkfs.fat of dosfstools 4.2 on an image file of whole KiB, with its defaults but
// the FAT type and the cluster size (mkfs.fat -F 12|16|32 [-s N] -C IMAGE KIB; vfat: no -F,
// mkfs's own type), filled by mcopy -s of each entry of the folder into the image's root ("::/").
#include <string.h>

#include "survey/images/fat_layout.h"
#include "survey/images/image_format.h"
#include "survey/models/folder_states.h"

extern const FileSystemModel Fat32Model;

enum { FatEntrySize = 32, FatSectorSize = 512 };

// Without -F, mkfs makes FAT32 from 512 MiB on.
static const uint64_t FatThirtyTwoKibibytes = 512 * 1024;

// The boot sector counts sectors in 32 bits: on a larger image mkfs counts this many and leaves
// the rest unused.
static const uint64_t FatMostSectors = 0xFFFFFFFFull;

// The clusters each FAT type has. mkfs keeps 4,085 and 4,086 from FAT12 and FAT16 alike (readers
// differ on which they are); FAT32's entries have 28 bits, the last numbers reserved. With -F 32
// mkfs formats fewer than FAT32's least (and warns), but mtools then reads the volume as FAT16
// with no root folder: no image holds anything.
uint64_t FatLeastClusters(int fatBits)
{
    return fatBits == 12 ? 1 : fatBits == 16 ? 4087 : 65525;
}

uint64_t FatMostClusters(int fatBits)
{
    return fatBits == 12 ? 4084 : fatBits == 16 ? 65524 : 268435446;
}

// An image file of a floppy disk's size gets the floppy's sectors a track, first cluster size and
// root folder (mkfs treats every image file as removable).
static const struct {
    uint64_t kibibytes;
    uint32_t perTrack, perCluster, rootEntries;
} FatFloppies[] = {
    {360, 9, 2, 112}, {720, 9, 2, 112}, {1200, 15, 1, 224}, {1440, 18, 1, 224}, {2880, 36, 2, 224},
};
static const uint64_t FatLeastFloppy = 360, FatMostFloppy = 2880;

// FAT32's own cluster size by the image's size, as mkfs.fat chooses it: up to 260 MiB one sector,
// 4 KiB to 8 GiB, 8 KiB to 16 GiB, 16 KiB to 32 GiB, then 32 KiB.
static const struct {
    uint64_t mostKibibytes;
    uint32_t perCluster;
} Fat32Choices[] = {
    {260 * 1024, 1},
    {8 * 1024 * 1024, 8},
    {16 * 1024 * 1024, 16},
    {32 * 1024 * 1024, 32},
    {UINT64_MAX, 64},
};

static uint64_t DivideUp(uint64_t value, uint64_t unit)
{
    return (value + unit - 1) / unit;
}

// Rounds sectors up to whole clusters where mkfs aligns its structures.
static uint64_t AlignSectors(uint64_t sectors, uint32_t perCluster, int align)
{
    return align ? DivideUp(sectors, perCluster) * perCluster : sectors;
}

// The clusters a FAT of fatBits numbers in fatAndData sectors (the FATs and the data area) with
// perCluster sectors a cluster, as mkfs sizes them: a first count that gives each cluster its
// entry in both FATs (and the two entries before the first cluster), two FATs for that count
// rounded up to whole clusters, then the clusters the rest holds. 0 where the FATs cannot number
// them, or fewer than the type's least (FAT32's where not asked for by -F 32). (mkfs counts in 32
// bits and wraps for FATs above 2 GiB, which only 512-byte to 2-KiB clusters above 256 GiB reach
// and which no FAT32 numbers: such sizes are taken as refused.)
static uint64_t FatClusters(int fatBits, int asked, uint64_t fatAndData, uint32_t perCluster,
                            int align, uint32_t *fatSectors)
{
    uint64_t halfBytes = (uint64_t)fatBits / 4; // an entry's, in half bytes: FAT12's are 1.5 bytes
    uint64_t first = (fatAndData * 2 * FatSectorSize + 4 * halfBytes) /
                     (perCluster * 2 * FatSectorSize + 2 * halfBytes);
    uint64_t fatBytes = ((first + 2) * halfBytes + 1) / 2;
    uint64_t sectors = AlignSectors(DivideUp(fatBytes, FatSectorSize), perCluster, align);
    *fatSectors = (uint32_t)sectors;
    if (fatAndData < 2 * sectors)
        return 0;
    uint64_t clusters = (fatAndData - 2 * sectors) / perCluster;
    uint64_t most = sectors * 2 * FatSectorSize / halfBytes;
    if (most > FatMostClusters(fatBits))
        most = FatMostClusters(fatBits);
    if (clusters > most)
        return 0;
    if (fatBits != 12 && clusters < FatLeastClusters(fatBits) && !(fatBits == 32 && asked))
        return 0;
    return clusters;
}

void MakeFatLayout(uint64_t kibibytes, int fatBits, uint32_t perCluster, FatLayout *layout)
{
    memset(layout, 0, sizeof *layout);
    uint64_t sizeSectors = kibibytes * 2;
    // The geometry mkfs assumes of an image file: 16 sectors a track up to 2 MiB, 32 up to 256
    // MiB, then 63; FAT12 and FAT16 first try 4 sectors a cluster; a root folder of 512 entries.
    uint32_t perTrack = sizeSectors <= 4096 ? 16 : sizeSectors <= 524288 ? 32 : 63;
    uint32_t firstCluster = 4, rootEntries = 512;
    for (const auto &floppy : FatFloppies)
        if (kibibytes == floppy.kibibytes) {
            perTrack = floppy.perTrack;
            firstCluster = floppy.perCluster;
            rootEntries = floppy.rootEntries;
        }
    int bits = fatBits;
    if (bits == 0 && kibibytes >= FatThirtyTwoKibibytes)
        bits = 32;
    uint32_t reserved = 1;
    if (bits == 32) {
        for (const auto &choice : Fat32Choices)
            if (kibibytes <= choice.mostKibibytes) {
                firstCluster = choice.perCluster;
                break;
            }
        rootEntries = 0; // FAT32's root folder is a chain of clusters
        reserved = 32;   // the boot sector, FSInfo and their copies
    }
    uint64_t sectors = sizeSectors < FatMostSectors ? sizeSectors : FatMostSectors;
    sectors -= sectors % perTrack; // whole tracks, for DOS and mtools
    uint64_t rootSectors = DivideUp((uint64_t)rootEntries * FatEntrySize, FatSectorSize);
    int align = sectors > 8192; // up to 4 MiB (a floppy's size) nothing is aligned to clusters

    // From the first cluster size on, doubling, the first at which a FAT of the type asked for
    // (any type, FAT32 only where asked for) numbers the clusters; with -s that one alone.
    uint32_t cluster = perCluster != 0 ? perCluster : firstCluster;
    uint32_t lastCluster = perCluster != 0 ? perCluster : 128;
    uint64_t clusters[3] = {0, 0, 0}; // FAT12, FAT16, FAT32
    uint32_t fatSectors[3] = {0, 0, 0};
    for (; cluster <= lastCluster; cluster *= 2) {
        uint64_t fatAndData = AlignSectors(reserved, cluster, align);
        fatAndData = sectors > fatAndData ? sectors - fatAndData : 0;
        uint64_t rootSpan = AlignSectors(rootSectors, cluster, align);
        uint64_t oldFatAndData = fatAndData > rootSpan ? fatAndData - rootSpan : 0;
        clusters[0] = FatClusters(12, 0, oldFatAndData, cluster, align, &fatSectors[0]);
        clusters[1] = FatClusters(16, 0, oldFatAndData, cluster, align, &fatSectors[1]);
        clusters[2] = FatClusters(32, fatBits == 32, fatAndData, cluster, align, &fatSectors[2]);
        if ((clusters[0] != 0 && (bits == 0 || bits == 12)) ||
            (clusters[1] != 0 && (bits == 0 || bits == 16)) || (clusters[2] != 0 && bits == 32))
            break;
    }
    if (cluster > lastCluster)
        return; // too few clusters or too many at every cluster size: mkfs refuses
    if (bits == 0)
        bits = clusters[1] > clusters[0] ? 16 : 12;
    int type = bits == 12 ? 0 : bits == 16 ? 1 : 2;
    layout->perCluster = cluster;
    layout->sectors = (uint32_t)sectors;
    layout->reserved = (uint32_t)AlignSectors(reserved, cluster, align);
    layout->fatSectors = fatSectors[type];
    // The root folder fills its last cluster with entries.
    layout->rootEntries = (uint32_t)(AlignSectors(rootSectors, cluster, align) * FatSectorSize /
                                     FatEntrySize);
    layout->clusters = (uint32_t)clusters[type];
    // mkfs refuses a volume whose data area starts less than 32 KiB before the image's end.
    uint64_t dataStart = layout->reserved + 2 * (uint64_t)layout->fatSectors +
                         DivideUp((uint64_t)layout->rootEntries * FatEntrySize, FatSectorSize);
    if (sizeSectors / 2 < DivideUp(dataStart, 2) + 32)
        return;
    layout->fatBits = bits;
}

uint64_t Fat32MostClusters(uint32_t perCluster)
{
    FatLayout layout;
    MakeFatLayout(FatMostSectors / 2 + 1, 32, perCluster, &layout);
    return layout.fatBits != 0 ? layout.clusters : FatMostClusters(32);
}

// What the folder's contents take in an image of each cluster size the survey counted.
static const uint64_t NotCounted = UINT64_MAX;
typedef struct {
    // The data clusters of the files and folders below the root; NotCounted where the survey did
    // not count that size, or where no FAT numbers them.
    uint64_t clusters[ImageClusterSteps];
    // FAT32's root folder's clusters (FAT12's and FAT16's root lies before the data area).
    uint64_t rootClusters[ImageClusterSteps];
    uint64_t rootSlots; // the root folder's 32-byte entries, long names' among them
} FatNeeds;

static void CountFatNeeds(const ImageCosts *costs, FatNeeds *needs)
{
    needs->rootSlots = costs->startFolder != NULL ? Fat32FolderSlots(costs->startFolder) : 0;
    for (int step = 0; step < ImageClusterSteps; step++) {
        uint64_t clusterSize = (uint64_t)512 << step;
        needs->clusters[step] = NotCounted;
        needs->rootClusters[step] = 0;
        if (costs->cost[step] == NULL)
            continue;
        ExactBytes total;
        TargetTotal(costs->cost[step], &total);
        if (total.high != 0 || total.low / clusterSize > FatMostClusters(32))
            continue;
        // Every cost but the start folder's own clusters ("." and ".." and its entries): its
        // entries go to the root, which mkfs made.
        uint64_t startClusters =
            WholeClusters(FatEntrySize * (2 + needs->rootSlots), clusterSize) / clusterSize;
        uint64_t clusters = total.low / clusterSize;
        needs->clusters[step] = clusters > startClusters ? clusters - startClusters : 0;
        // FAT32's root: mkfs made its first cluster; mtools adds more as its entries fill them.
        uint64_t root = WholeClusters(FatEntrySize * needs->rootSlots, clusterSize) / clusterSize;
        needs->rootClusters[step] = root > 0 ? root : 1;
    }
}

// The most entries FAT12's and FAT16's root folder has with perCluster sectors a cluster, at any
// size: 512, more where a cluster is larger than its 32 sectors.
static uint64_t FatMostRootEntries(uint32_t perCluster)
{
    uint64_t sectors = perCluster > 32 ? perCluster : 32;
    return sectors * FatSectorSize / FatEntrySize;
}

// Why no FAT12 or FAT16 image holds a root folder of so many entries.
static const char *RootTooSmall(uint64_t mostEntries)
{
    return mostEntries >= 2048   ? "der Wurzelordner fasst nur 2048 Einträge"
           : mostEntries >= 1024 ? "der Wurzelordner fasst nur 1024 Einträge"
                                 : "der Wurzelordner fasst nur 512 Einträge";
}

// The cluster size in bytes of the image mkfs makes of kibibytes for the request (fatBits,
// perCluster) where it holds what needs counts; 0 where it does not.
static uint32_t FatImageHolds(int fatBits, uint32_t perCluster, uint64_t kibibytes,
                              const FatNeeds *needs)
{
    FatLayout layout;
    MakeFatLayout(kibibytes, fatBits, perCluster, &layout);
    if (layout.fatBits == 0)
        return 0;
    int step = ImageClusterStep(layout.perCluster * FatSectorSize);
    uint64_t needed = needs->clusters[step];
    if (needed == NotCounted)
        return 0;
    if (layout.fatBits == 32) {
        if (layout.clusters < FatLeastClusters(32))
            return 0;
        needed += needs->rootClusters[step];
    } else if (needs->rootSlots > layout.rootEntries) {
        return 0;
    }
    return layout.clusters >= needed ? layout.perCluster * FatSectorSize : 0;
}

// The sizes (KiB) an image of fatBits with perCluster sectors a cluster has from clusters to the
// type's most clusters at: at least the sectors of the clusters, of FATs that number them and of
// the reserved sectors; at most where, after the most mkfs may spend beside the clusters (FATs of
// an entry's share of every cluster, rounded up, the reserved sectors and the root folder rounded
// up to whole clusters, the last partial track), more clusters are left than the type numbers.
static void FatSizeBounds(int fatBits, uint64_t perCluster, uint64_t clusters, uint64_t *least,
                          uint64_t *most)
{
    uint64_t reserved = fatBits == 32 ? 32 : 1;
    *least = DivideUp(reserved + 2 * (clusters * fatBits / 4096) + clusters * perCluster, 2);
    uint64_t clusterHalfBytes = 2 * FatSectorSize * perCluster;
    uint64_t entryHalfBytes = (uint64_t)fatBits / 4;
    uint64_t fatAndData = DivideUp(((FatMostClusters(fatBits) + 4) * perCluster + 1) *
                                       clusterHalfBytes,
                                   clusterHalfBytes - 2 * entryHalfBytes);
    uint64_t beside = 2 * (perCluster > 32 ? perCluster : 32) + 63;
    *most = (fatAndData + beside) / 2 + 1;
}

// A FAT type and cluster size mkfs may make of a request, and the sizes it may make it at (KiB, a
// range that holds them all).
typedef struct {
    int fatBits;
    uint32_t perCluster;
    uint64_t leastKibibytes, mostKibibytes;
} FatChoice;

// At most: FAT12 and FAT16 at the cluster sizes from one to 128 sectors, FAT32 at its own.
enum { MostFatChoices = 2 * 8 + 5 };

// What mkfs may make of the request, from what its choice of type and cluster size is: with -s
// that cluster size; FAT12 and FAT16 from a first cluster size of 4 sectors (1 or 2 at the
// floppies' sizes) on, doubled while the type's FAT cannot number the clusters, so that a cluster
// of c sectors means more than the type's most clusters of c / 2; FAT32 by the size; vfat FAT12
// or FAT16 below 512 MiB, FAT32 from there on.
static int FatChoicesOf(int fatBits, uint32_t perCluster, FatChoice *choices)
{
    int count = 0;
    for (int bits = 12; bits <= 16 && fatBits != 32; bits += 4) {
        if (fatBits != 0 && fatBits != bits)
            continue;
        uint64_t most = fatBits == 0 ? FatThirtyTwoKibibytes - 1 : UINT64_MAX;
        if (perCluster != 0) {
            choices[count++] = {bits, perCluster, 0, most};
            continue;
        }
        for (uint32_t cluster = 1; cluster <= 128; cluster *= 2) {
            uint64_t least = cluster < 4    ? FatLeastFloppy
                             : cluster == 4 ? 0
                                            : (FatMostClusters(bits) + 1) * (cluster / 2) / 2;
            choices[count++] = {bits, cluster, least, cluster < 4 ? FatMostFloppy : most};
        }
    }
    if (fatBits == 32 || fatBits == 0) {
        uint64_t least = fatBits == 0 ? FatThirtyTwoKibibytes : 0;
        if (perCluster != 0) {
            choices[count++] = {32, perCluster, least, UINT64_MAX};
        } else {
            for (const auto &choice : Fat32Choices) {
                choices[count++] = {32, choice.perCluster, least, choice.mostKibibytes};
                least = least > choice.mostKibibytes + 1 ? least : choice.mostKibibytes + 1;
            }
        }
    }
    return count;
}

// The least image (KiB, a multiple of roundKibibytes) the request makes that holds what needs
// counts, or 0. An image that holds it is of one of the request's choices, within the choice's
// sizes and within FatSizeBounds of the clusters it needs there: each choice is walked from the
// least of those sizes, a rounding at a time, to the first image that holds it (of whichever
// choice), to the choice's last size, or to the least image found before. The walks are short:
// at one cluster size the clusters grow with the image but for the few that alignment takes back,
// so an image that holds them lies within the FATs' and the alignment's sectors past the least
// size; and the folder takes at least as many bytes at a larger cluster size, so the least size
// of a larger one lies past the sizes of the smaller one or past the image found there.
static uint64_t FatLeastKibibytes(int fatBits, uint32_t perCluster, uint64_t roundKibibytes,
                                  const FatNeeds *needs, uint32_t *clusterSize,
                                  const char **noImage)
{
    FatChoice choices[MostFatChoices];
    int count = FatChoicesOf(fatBits, perCluster, choices);
    // Past the boot sector's most sectors mkfs makes the same volume: the first multiple of the
    // rounding there is the last worth a look.
    uint64_t last = DivideUp(FatMostSectors / 2 + 1, roundKibibytes) * roundKibibytes;
    uint64_t best = 0;
    uint64_t rootRefused = 0; // the most root entries of the choices whose root is too small
    int counted = 0;          // choices the survey counted whose root holds the folder's
    for (int i = 0; i < count; i++) {
        const FatChoice *choice = &choices[i];
        int bits = choice->fatBits;
        uint64_t c = choice->perCluster;
        int step = ImageClusterStep((uint32_t)(c * FatSectorSize));
        if (needs->clusters[step] == NotCounted)
            continue;
        if (bits != 32 && needs->rootSlots > FatMostRootEntries(choice->perCluster)) {
            uint64_t entries = FatMostRootEntries(choice->perCluster);
            rootRefused = entries > rootRefused ? entries : rootRefused;
            continue;
        }
        counted++;
        uint64_t clusters = needs->clusters[step] + (bits == 32 ? needs->rootClusters[step] : 0);
        if (clusters < FatLeastClusters(bits))
            clusters = FatLeastClusters(bits);
        if (clusters > FatMostClusters(bits))
            continue;
        uint64_t least, most;
        FatSizeBounds(bits, c, clusters, &least, &most);
        if (least < choice->leastKibibytes)
            least = choice->leastKibibytes;
        if (most > choice->mostKibibytes)
            most = choice->mostKibibytes;
        if (most > last)
            most = last;
        if (best != 0 && most >= best)
            most = best - 1;
        for (uint64_t size = DivideUp(least, roundKibibytes) * roundKibibytes; size <= most;
             size += roundKibibytes) {
            uint32_t holding = FatImageHolds(fatBits, perCluster, size, needs);
            if (holding != 0) {
                best = size;
                *clusterSize = holding;
                break;
            }
        }
    }
    if (best == 0 && counted == 0 && rootRefused != 0)
        *noImage = RootTooSmall(rootRefused);
    return best;
}

static void FatLeastImage(int fatBits, uint32_t clusterSize, uint64_t round,
                          const ImageCosts *costs, ImageSize *size)
{
    FatNeeds needs;
    CountFatNeeds(costs, &needs);
    size->limitedBy = ImageLimitedBySpace;
    size->clusterSize = clusterSize;
    uint64_t kibibytes = FatLeastKibibytes(fatBits, clusterSize / FatSectorSize, round / 1024,
                                           &needs, &size->clusterSize, &size->noImage);
    size->bytes = kibibytes * 1024;
}

static void Fat12LeastImage(uint32_t clusterSize, uint64_t round, const ImageCosts *costs,
                            ImageSize *size)
{
    FatLeastImage(12, clusterSize, round, costs, size);
}

static void Fat16LeastImage(uint32_t clusterSize, uint64_t round, const ImageCosts *costs,
                            ImageSize *size)
{
    FatLeastImage(16, clusterSize, round, costs, size);
}

static void Fat32LeastImage(uint32_t clusterSize, uint64_t round, const ImageCosts *costs,
                            ImageSize *size)
{
    FatLeastImage(32, clusterSize, round, costs, size);
}

static void VfatLeastImage(uint32_t clusterSize, uint64_t round, const ImageCosts *costs,
                           ImageSize *size)
{
    FatLeastImage(0, clusterSize, round, costs, size);
}

// The cluster sizes mkfs chooses by itself, by step (512 << step): FAT12 one and two sectors at
// the floppies' sizes, then 4 to 128; FAT16 4 to 128; FAT32 one sector, then 8 to 64; vfat FAT12
// and FAT16 up to 16 sectors below 512 MiB, FAT32 from 8 on.
extern const ImageFormat Fat12Image, Fat16Image, Fat32Image, VfatImage;
const ImageFormat Fat12Image = {
    .name = "fat12",
    .model = &Fat32Model,
    .leastCluster = 512,
    .mostCluster = 65536,
    .choices = 0xFF,
    .leastImage = Fat12LeastImage,
};

const ImageFormat Fat16Image = {
    .name = "fat16",
    .model = &Fat32Model,
    .leastCluster = 512,
    .mostCluster = 65536,
    .choices = 0xFC,
    .leastImage = Fat16LeastImage,
};

const ImageFormat Fat32Image = {
    .name = "fat32",
    .model = &Fat32Model,
    .leastCluster = 512,
    .mostCluster = 65536,
    .choices = 1u << 0 | 1u << 3 | 1u << 4 | 1u << 5 | 1u << 6,
    .leastImage = Fat32LeastImage,
};

const ImageFormat VfatImage = {
    .name = "vfat",
    .model = &Fat32Model,
    .leastCluster = 512,
    .mostCluster = 65536,
    .choices = 0x7F,
    .leastImage = VfatLeastImage,
};
