// FAT32 as mkfs.vfat -F 32 makes it and mcopy fills it. A folder is a chain of clusters of
// 32-byte entries: "." and "..", then per name one short entry, and before it one long-name
// entry per 13 UTF-16 units unless the name is a valid short name. The FAT itself is made
// whole by mkfs, so files and folders cost their clusters alone.
#include <string.h>

#include "survey/images/fat_layout.h"
#include "survey/models/file_system_model.h"
#include "survey/models/folder_states.h"
#include "survey/utf8.h"

// Bytes of one directory entry.
enum { FatEntrySize = 32 };

// The characters no long name may hold (besides the controls), as FAT and exFAT define them.
static const char FatRefusedCharacters[] = "\"*/:<>?\\|";

// UTF-16 units one long-name entry holds.
enum { FatLongNameUnits = 13 };

// The largest file FAT stores: its size field has 32 bits.
static const uint64_t FatLargestFile = 0xFFFFFFFFull;

// The case of a character in a short name: a part (base or extension) that mixes capitals and
// small letters needs a long name; one in small letters alone is kept by a flag.
enum ShortCase { ShortInvalid, ShortCaseless, ShortCapital, ShortSmall };

// Short names are stored in the OEM code page 850 (the one mtools uses unless told otherwise),
// so a character beyond ASCII fits a short name where its capital is in that code page (and
// small y with diaeresis, whose capital is not, is stored as Y). These are the characters of
// code page 850 beyond Latin-1 that have no case; its two letters beyond Latin-1 are below.
static const uint16_t OemBeyondLatin1[] = {
    0x2017, 0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534,
    0x253C, 0x2550, 0x2551, 0x2554, 0x2557, 0x255A, 0x255D, 0x2560, 0x2563, 0x2566, 0x2569,
    0x256C, 0x2580, 0x2584, 0x2588, 0x2591, 0x2592, 0x2593, 0x25A0,
};

static enum ShortCase ShortCharacterCase(uint32_t c)
{
    static const char allowed[] = "!#$%&()-@^_`{}~"; // mtools gives "'" a long name
    if (c < 0x80) {
        if (c >= 'A' && c <= 'Z')
            return ShortCapital;
        if (c >= 'a' && c <= 'z')
            return ShortSmall;
        if ((c >= '0' && c <= '9') || (c != 0 && strchr(allowed, (int)c) != NULL))
            return ShortCaseless;
        return ShortInvalid; // a blank, a second dot, or what FAT forbids
    }
    if (c == 0xB5)
        return ShortInvalid; // the micro sign: its capital (Greek) is not in the code page
    if (c == 0x131 || c == 0x192 || c == 0xAA || c == 0xBA ||
        (c >= 0xDF && c <= 0xFF && c != 0xF7))
        return ShortSmall; // dotless i, f with hook, the ordinal indicators, small Latin-1
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return ShortCapital;
    if (c >= 0xA0 && c <= 0xFF)
        return ShortCaseless; // signs of Latin-1, the no-break space among them
    for (size_t i = 0; i < sizeof OemBeyondLatin1 / sizeof OemBeyondLatin1[0]; i++)
        if (c == OemBeyondLatin1[i])
            return ShortCaseless;
    return ShortInvalid;
}

// Whether FAT stores the name as a short (8.3) name alone: a base of 1 to 8 and an extension
// of 0 to 3 characters that short names allow, each part all in capitals or all in small
// letters (the case of a whole part is kept in a flag). Any other name needs a long name too.
static int IsShortName(const char *name, uint32_t bytes)
{
    const unsigned char *at = (const unsigned char *)name;
    const unsigned char *end = at + bytes;
    const unsigned char *dot = (const unsigned char *)memchr(name, '.', bytes);
    uint32_t characters[2] = {0, 0}; // per part: base, extension
    int partCase[2] = {0, 0};        // per part: 1 capitals seen, 2 small letters seen
    while (at < end) {
        unsigned c = 0;
        int length = Utf8Character(at, &c);
        int part = dot != NULL && at > dot;
        if (at == dot) {
            at++;
            continue;
        }
        if (length == 0)
            return 0; // no character of any code page's short names
        at += length;
        enum ShortCase kind = ShortCharacterCase(c);
        if (kind == ShortInvalid)
            return 0;
        characters[part]++;
        partCase[part] |= kind == ShortCapital ? 1 : kind == ShortSmall ? 2 : 0;
    }
    if (characters[0] < 1 || characters[0] > 8 || characters[1] > 3 ||
        (dot != NULL && characters[1] == 0))
        return 0;
    return partCase[0] != 3 && partCase[1] != 3;
}

// What a folder's listing adds up: its directory entries, "." and ".." not yet among them.
typedef struct {
    uint64_t slots;
} FatFolder;
static_assert(sizeof(FatFolder) <= ModelFolderStateSize, "a folder's state fits its room");

static void Fat32NameSeen(const SeenEntry *entry, void *state)
{
    FatFolder *folder = (FatFolder *)state;
    folder->slots++;
    if (!IsShortName(entry->name, entry->nameBytes))
        folder->slots += (entry->nameUnits + FatLongNameUnits - 1) / FatLongNameUnits;
}

// Every file's data in full: mcopy writes each name of a file, and the file a link names, as a
// file of its own, and FAT keeps no holes.
static void Fat32EntryCost(const SeenEntry *entry, uint32_t clusterSize, TargetCost *cost, void *)
{
    if (entry->kind == SeenFile)
        AddRoundedUp(&cost->fileBytes, entry->size, clusterSize);
}

// A folder holds at most 65,536 entries of 32 bytes, "." and ".." and long names' among them:
// FAT tells an entry's place in 16 bits.
enum { FatMostSlots = 65536 };

static int Fat32FolderTooFull(const void *state)
{
    return ((const FatFolder *)state)->slots + 2 > FatMostSlots;
}

// The volume's root has its cluster from mkfs, with room for the start folder's entry: the
// survey as a whole adds nothing.
uint64_t Fat32FolderSlots(const void *state)
{
    return ((const FatFolder *)state)->slots;
}

static void Fat32FolderCost(const void *state, uint32_t clusterSize, TargetCost *cost, void *)
{
    const FatFolder *folder = (const FatFolder *)state;
    uint64_t bytes = FatEntrySize * (2 + folder->slots); // "." and ".." first
    AddBytes(&cost->folderBytes, WholeClusters(bytes, clusterSize));
}

// A FAT32 boot sector names its type at 82; sectors of bytes at 11, sectors a cluster at 13.
static int Fat32Signature(const unsigned char *start, uint32_t *clusterSize)
{
    if (memcmp(start + 82, "FAT32   ", 8) != 0)
        return 0;
    *clusterSize = ReadLittle16(start + 11) * start[13];
    return 1;
}

// The volume mkfs.vfat -F 32 makes of volumeBytes (in whole KiB, as mkfs.fat takes a size) with
// clusterSize, for --capacity: its data clusters less the root folder's one; its tables the
// two FATs.
static int Fat32Capacity(uint64_t volumeBytes, uint32_t clusterSize, VolumeCapacity *capacity)
{
    FatLayout layout;
    MakeFatLayout(volumeBytes / 1024, 32, clusterSize / 512, &layout);
    if (layout.fatBits != 32 || layout.clusters < FatLeastClusters(32))
        return 0; // formatted with a warning, but read as FAT16 without a root folder
    capacity->usableBytes = (uint64_t)(layout.clusters - 1) * clusterSize;
    capacity->tableBytes = (uint64_t)layout.fatSectors * 2 * 512;
    capacity->freeInodes = 0;
    return 1;
}

// The cluster size mkfs.vfat -F 32 chooses by itself for a volume of volumeBytes.
static uint32_t Fat32OwnCluster(uint64_t volumeBytes)
{
    FatLayout layout;
    MakeFatLayout(volumeBytes / 1024, 32, 0, &layout);
    return layout.fatBits == 32 ? layout.perCluster * 512 : 0;
}

extern const FileSystemModel Fat32Model;
// The most data a FAT32 volume with clusterSize holds: the clusters of the largest image
// mkfs.fat makes with it.
static uint64_t Fat32LargestVolume(uint32_t clusterSize)
{
    return Fat32MostClusters(clusterSize / 512) * clusterSize;
}

const FileSystemModel Fat32Model = {
    .name = "fat32",
    .leastCluster = 512,
    .mostCluster = 65536,
    .largestFile = FatLargestFile,
    .longestName = 255,
    .nameInUnits = 1,
    .refusedCharacters = FatRefusedCharacters,
    .refusesControls = 1,
    .caseTwins = RefusedCaseTwins,
    .links = LinksAsFiles,
    .storesSpecialFiles = 0,
    .keepsHardLinks = 0,
    .mostMountedCluster = 0,
    .fixedInodes = 0,
    .folderStateSize = sizeof(FatFolder),
    .surveyStateSize = 0,
    .ownName = NULL,
    .nameSeen = Fat32NameSeen,
    .entryCost = Fat32EntryCost,
    .folderCost = Fat32FolderCost,
    .folderTooFull = Fat32FolderTooFull,
    .mergeSurvey = NULL,
    .surveyCost = NULL,
    .largestVolume = Fat32LargestVolume,
    .capacity = Fat32Capacity,
    .ownCluster = Fat32OwnCluster,
    .mountTypes = "vfat",
    .windowsName = "FAT32",
    .readSignature = Fat32Signature,
};
