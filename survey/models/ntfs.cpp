// NTFS as mkntfs makes it and ntfs-3g fills it. Every file and folder has a file record of
// 1 KiB in the MFT, which grows in steps as records are added. A small file's data stays in
// its record; a folder's index stays in its record while its entries fit, and then moves to
// index blocks of 4 KiB.
#include <math.h>
#include <string.h>

#include "survey/models/file_system_model.h"

enum { NtfsRecordSize = 1024, NtfsIndexBlockSize = 4096 };

// Room for a file's data inside its record, less its name's attribute.
enum { NtfsResidentRoom = 736 };

// Room for a folder's index entries inside its record, less the folder's own name entry: what
// a folder record has left after its header and attributes (704 bytes), less the 128 bytes
// ntfs-3g keeps free there before it moves the index out to blocks (measured: entries and the
// own name's entry up to 576 bytes stay, whatever the own name's length).
enum { NtfsIndexRoom = 704 - 128 };

// Room for entries in one 4 KiB index block: the 4,072 bytes after the block's header, less
// the index header with the update sequence array (40) and the closing entry (16).
enum { NtfsBlockRoom = 4016 };

// How full the lowest level's index blocks are, in parts per thousand of NtfsBlockRoom, when
// the entries come in no order, as measured with ntfs-3g on folders of 200 to 3,000 entries:
// 0.67 (a B-tree filled by insertions in no order is filled to about ln 2; ntfs-3g splits a
// block at its middle entry, which leaves a little less).
enum { NtfsShuffledFill = 670 };

// The least a copy's order leaves the index blocks filled, in parts per thousand of their room:
// a copy in name order or the reverse, each split block left at half less an entry, measured
// with ntfs-3g at 0.467 to 0.488 over folders of 2,000 to 20,000 names; a little below the
// least, so that the most holds for every folder measured.
enum { NtfsWorstFill = 460 };

// A folder whose entries are counted as written in name order when about this many per
// thousand of them begin alike and go on with a digit.
enum { NtfsNumberedShare = 900 };

// When a level of a folder's index moves out of its record (the record's index entries go to a
// block, the record gets the attributes that describe the blocks), the record may be too full
// for them, the more so the more unequal the entries are: ntfs-3g then moves the record's
// security descriptor out to a cluster of its own, and if that is not enough it adds an
// attribute list (another cluster) and a second record. The chances per move, in thousandths,
// as measured with entries added in no order (folders of 18 entries of 96 to 488 bytes, and of
// about 200 entries of 104 to 168 bytes); in name order none was seen.
enum { NtfsSecurityOutChance = 100, NtfsListChance = 50 };

// What a target keeps over the survey: expected counts, in thousandths.
typedef struct {
    uint64_t extraRecords; // second records of folders
    uint64_t movedOut;     // clusters of security descriptors and attribute lists moved out
    uint64_t linkRecords;  // second records of links with long targets, whole ones
} NtfsSurvey;
static_assert(sizeof(NtfsSurvey) <= ModelSurveyStateSize, "a target's state fits its room");

// Records mkntfs makes; the first user record has number NtfsFirstUserRecord.
enum { NtfsMadeRecords = 27, NtfsFirstUserRecord = 64 };

// The MFT grows by at least this much at a time.
enum { NtfsLeastMftStep = 16384 };

// What a folder's listing adds up.
typedef struct {
    uint64_t entryBytes; // its index entries' bytes
    uint64_t ownName;    // its own name's entry, which its record's index also holds
    uint64_t candidate;  // the key (NumberedKey) that most entries share, if any does
    uint32_t entries;
    uint32_t lead;       // the candidate's lead in votes
} NtfsFolder;
static_assert(sizeof(NtfsFolder) <= ModelFolderStateSize, "a folder's state fits its room");

static uint64_t Align8(uint64_t bytes)
{
    return (bytes + 7) & ~(uint64_t)7;
}

// The bytes of a name's index entry.
static uint64_t IndexEntryBytes(const SeenEntry *entry)
{
    return Align8(82 + 2 * (uint64_t)entry->nameUnits);
}

// A key for the part of a name before its first digit (a hash with the top bit set), or 0 for
// a name without digits. Files named alike with a number (a camera's pictures, a program's
// numbered output) are almost always written in the order of their numbers, so cp, which
// copies in the order the source's files were made, adds them to the index in name order.
static uint64_t NumberedKey(const char *name, uint32_t bytes)
{
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (uint32_t i = 0; i < bytes; i++) {
        if (name[i] >= '0' && name[i] <= '9')
            return hash | 0x8000000000000000ull;
        hash = (hash ^ (unsigned char)name[i]) * 1099511628211ull;
    }
    return 0;
}

// The leading part most names share is found by a majority vote, in one pass and whatever the
// order the folder lists its names in: each name votes for the candidate or against it, and
// a candidate with no lead left is replaced. A part shared by a share s of the names ends with
// a lead of at least (2s - 1) of them; a lead of l names means a share of at least l.
static void NtfsNameSeen(const SeenEntry *entry, void *state)
{
    NtfsFolder *folder = (NtfsFolder *)state;
    folder->entryBytes += IndexEntryBytes(entry);
    uint64_t key = NumberedKey(entry->name, entry->nameBytes);
    folder->entries++;
    if (folder->lead == 0) {
        folder->candidate = key;
        folder->lead = 1;
    } else if (key == folder->candidate) {
        folder->lead++;
    } else {
        folder->lead--;
    }
}

static void NtfsOwnName(const SeenEntry *folderEntry, void *state)
{
    ((NtfsFolder *)state)->ownName = IndexEntryBytes(folderEntry);
}

// ntfs-3g keeps a symbolic link as a system file of its own (as special files too): its target,
// in UTF-16 after 8 bytes, stays in its record while it and the name take at most this many
// bytes; up to a target of NtfsLinkSecondRecord characters in a second record; longer ones in
// clusters beside two records (measured with targets of 4 to 4,000 characters).
enum { NtfsLinkInRecord = 656, NtfsLinkSecondRecord = 464 };

// A file's data, unless its record keeps it (cp keeps a sparse file's holes: then the clusters
// it holds); a link's target where it leaves the record; special files and further names have
// their record or their name in one alone.
static void NtfsEntryCost(const SeenEntry *entry, uint32_t clusterSize, TargetCost *cost,
                          void *surveyState)
{
    if (entry->kind == SeenLink) {
        // The target's length in bytes: its UTF-16 units where it is ASCII, at least as many.
        uint64_t target = entry->size;
        if (2 * target + 2 * (uint64_t)entry->nameUnits <= NtfsLinkInRecord)
            return;
        ((NtfsSurvey *)surveyState)->linkRecords++;
        if (target > NtfsLinkSecondRecord)
            AddRoundedUp(&cost->fileBytes, 8 + 2 * target, clusterSize);
        return;
    }
    if (entry->kind != SeenFile)
        return;
    uint64_t room = NtfsResidentRoom - Align8(66 + 2 * (uint64_t)entry->nameUnits);
    if (entry->nameUnits <= 300 && entry->size <= room)
        return; // kept in its record
    AddRoundedUp(&cost->fileBytes, entry->held < entry->size ? entry->held : entry->size,
                 clusterSize);
}

// The blocks an index of entryBytes in entries of about entry bytes takes once it has left
// its record. The first block takes entries until it is full; from then on every split leaves
// a block with its share and moves one entry up. In name order the share is half a full
// block less half an entry (each split leaves the lower half for good), as it is for the
// blocks above the lowest level, which get their entries in the order of the splits below;
// the lowest level's blocks in no order get NtfsShuffledFill. The entries moved up, with the
// number of the block below (8 bytes), stay in the record while they fit and then move to
// blocks of their own in the same way. Adds to moves each time a level moves out of the record.
// The share of a lowest-level block, by the order its entries come in.
enum IndexOrder { IndexShuffled, IndexNameOrder, IndexWorstOrder };

static long double IndexBlocks(long double entryBytes, long double entry, int lowest,
                               enum IndexOrder order, long double recordRoom, int *moves)
{
    if (entryBytes <= recordRoom)
        return 0;
    ++*moves;
    if (entryBytes <= NtfsBlockRoom)
        return 1;
    long double share = (NtfsBlockRoom - entry / 2) / 2;
    if (lowest && order == IndexShuffled)
        share = NtfsBlockRoom * (NtfsShuffledFill / 1000.0L);
    else if (lowest && order == IndexWorstOrder)
        share = NtfsBlockRoom * (NtfsWorstFill / 1000.0L);
    long double blocks = 1 + (entryBytes - NtfsBlockRoom) / (share + entry);
    long double above = (blocks - 1) * (entry + 8);
    return blocks + IndexBlocks(above, entry + 8, 0, order, recordRoom, moves);
}

static void NtfsFolderCost(const void *state, uint32_t clusterSize, TargetCost *cost,
                           void *surveyState)
{
    const NtfsFolder *folder = (const NtfsFolder *)state;
    NtfsSurvey *survey = (NtfsSurvey *)surveyState;
    uint64_t entryBytes = folder->entryBytes;
    uint64_t own = folder->ownName;
    uint64_t room = NtfsIndexRoom > own ? NtfsIndexRoom - own : 0;
    if (entryBytes <= room)
        return;
    uint64_t entries = folder->entries;
    uint64_t lead = folder->lead;
    int nameOrder = folder->candidate != 0 &&
                    lead * 1000 >= entries * (2 * NtfsNumberedShare - 1000);
    int moves = 0, worstMoves = 0;
    long double entry = (long double)entryBytes / (long double)entries;
    long double blocks = IndexBlocks((long double)entryBytes, entry, 1,
                                     nameOrder ? IndexNameOrder : IndexShuffled,
                                     (long double)room, &moves);
    // In name order every block but the newest is left at its share, so a fraction is a block
    // begun: the next whole number. In no order the count a folder most likely ends with: the
    // fraction is the chance of one block more.
    uint64_t whole = nameOrder ? (uint64_t)ceill(blocks) : (uint64_t)(blocks + 0.5L);
    uint64_t taken = WholeClusters(whole * NtfsIndexBlockSize, clusterSize);
    AddBytes(&cost->folderBytes, taken);
    // The most any order of the copy leaves: every block at the worst fill.
    uint64_t worst = (uint64_t)ceill(IndexBlocks((long double)entryBytes, entry, 1,
                                                 IndexWorstOrder, (long double)room,
                                                 &worstMoves));
    uint64_t worstTaken = WholeClusters(worst * NtfsIndexBlockSize, clusterSize);
    if (worstTaken > taken)
        AddBytes(&cost->mostExtraBytes, worstTaken - taken);
    if (!nameOrder) {
        survey->movedOut += (uint64_t)moves * (NtfsSecurityOutChance + NtfsListChance);
        survey->extraRecords += (uint64_t)moves * NtfsListChance;
    }
}

static void NtfsMergeSurvey(void *to, const void *from)
{
    NtfsSurvey *sum = (NtfsSurvey *)to;
    const NtfsSurvey *walker = (const NtfsSurvey *)from;
    sum->extraRecords += walker->extraRecords;
    sum->movedOut += walker->movedOut;
    sum->linkRecords += walker->linkRecords;
}

static void NtfsSurveyCost(const void *state, uint32_t clusterSize, TargetCost *cost)
{
    const NtfsSurvey *survey = (const NtfsSurvey *)state;
    // Whole clusters and records of the expected counts, rounded to the nearest.
    AddBytes(&cost->recordBytes, (survey->movedOut + 500) / 1000 * (uint64_t)clusterSize);
    uint64_t records = cost->files + cost->folders + (survey->extraRecords + 500) / 1000 +
                       survey->linkRecords;
    uint64_t made = WholeClusters((uint64_t)NtfsMadeRecords * NtfsRecordSize, clusterSize);
    uint64_t needed = (NtfsFirstUserRecord + records) * NtfsRecordSize;
    if (needed <= made)
        return;
    uint64_t step = clusterSize > (uint32_t)NtfsLeastMftStep ? clusterSize : (uint32_t)NtfsLeastMftStep;
    AddBytes(&cost->recordBytes, WholeClusters(needed - made, step));
}

// An NTFS boot sector names the file system at 3; sectors of bytes at 11, and at 13 sectors a
// cluster, or above 128 the negated power of two of them (clusters of 64 KiB and more).
static int NtfsSignature(const unsigned char *start, uint32_t *clusterSize)
{
    if (memcmp(start + 3, "NTFS    ", 8) != 0)
        return 0;
    uint32_t sector = ReadLittle16(start + 11);
    uint32_t perCluster = start[13];
    *clusterSize = perCluster > 0x80 ? sector << (256 - perCluster) : sector * perCluster;
    return 1;
}

// The most data an NTFS volume with clusterSize holds: clusters are numbered in 32 bits.
static uint64_t NtfsLargestVolume(uint32_t clusterSize)
{
    return 0xFFFFFFFFull * clusterSize;
}

// The volume mkntfs makes (ntfs-3g 2022.10.3) on an image of 512-byte sectors, for --capacity:
// the last sector keeps the boot sector's copy. Of the clusters mkntfs takes its journal
// ($LogFile), its cluster bitmap ($Bitmap: a bit a cluster, in whole 8 bytes), and its other
// files ($MFT's first 27 records, $MFTMirr, $Boot, $UpCase, $AttrDef, $Secure, the root
// folder's index), which take a fixed number of clusters at each cluster size: measured on
// mkntfs's volumes from 8 MiB to 20 GiB, used clusters less journal and bitmap.
static const struct {
    uint32_t clusterSize;
    uint32_t clusters;
} NtfsOwnFiles[] = {
    {512, 870}, {1024, 437}, {2048, 221}, {4096, 112},
    {8192, 59}, {16384, 33}, {32768, 20}, {65536, 14},
};

// The journal's size by the volume's (mkntfs: 256 KiB below 2 MiB, 512 KiB below 4 MB, 2 MiB
// to 200 MiB, a 200th of the volume in whole clusters to 12 GiB, 64 MiB from there), halved
// while it would pass the volume's end from where it starts, after the mirror in the middle.
static uint64_t NtfsJournalClusters(uint64_t sectors, uint64_t clusters, uint32_t clusterSize)
{
    uint64_t volume = clusters * clusterSize;
    uint64_t journal = volume < (2u << 20)       ? 256u << 10
                       : volume < 4000000        ? 512u << 10
                       : volume <= (200u << 20)  ? 2u << 20
                       : volume >= (12ull << 30) ? 64u << 20
                                                 : (volume / 200) & ~(uint64_t)(clusterSize - 1);
    uint64_t mirror = (4 * 1024 + clusterSize - 1) / clusterSize;
    uint64_t start = sectors * 512 / 2 / clusterSize + mirror;
    uint64_t length = journal / clusterSize;
    while (length > 0 && start + length >= clusters) {
        journal >>= 1;
        length = journal / clusterSize;
    }
    journal = (journal + clusterSize - 1) / clusterSize * clusterSize;
    return journal < (256u << 10) ? 0 : journal / clusterSize; // 0: mkntfs refuses
}

static int NtfsCapacity(uint64_t volumeBytes, uint32_t clusterSize, VolumeCapacity *capacity)
{
    uint64_t sectors = volumeBytes / 512 - 1;
    if (volumeBytes / 512 < 2 || sectors * 512 < (1u << 20) || (clusterSize & (clusterSize - 1)))
        return 0; // mkntfs takes no volume below 1 MiB
    uint64_t clusters = sectors * 512 / clusterSize;
    if (clusters > 0xFFFFFFFFull)
        return 0;
    uint64_t own = 0;
    for (const auto &files : NtfsOwnFiles)
        if (files.clusterSize == clusterSize)
            own = files.clusters;
    uint64_t journal = NtfsJournalClusters(sectors, clusters, clusterSize);
    uint64_t bitmapBytes = ((clusters + 7) / 8 + 7) / 8 * 8;
    uint64_t bitmap = (bitmapBytes + clusterSize - 1) / clusterSize;
    if (own == 0 || journal == 0 || own + journal + bitmap >= clusters)
        return 0;
    capacity->usableBytes = (clusters - own - journal - bitmap) * clusterSize;
    capacity->tableBytes = bitmap * clusterSize;
    capacity->freeInodes = 0;
    return 1;
}

// mkntfs's own cluster size: 4 KiB, doubled while the clusters would pass 32 bits.
static uint32_t NtfsOwnCluster(uint64_t volumeBytes)
{
    uint64_t volume = (volumeBytes / 512 - (volumeBytes >= 512)) * 512;
    uint32_t clusterSize = 4096;
    while (clusterSize < (2u << 20) && (volume / clusterSize) >> 32)
        clusterSize <<= 1;
    return (volume / clusterSize) >> 32 ? 0 : clusterSize;
}

extern const FileSystemModel NtfsModel;
const FileSystemModel NtfsModel = {
    .name = "ntfs",
    .leastCluster = 512,
    .mostCluster = 65536,
    .largestFile = 0,
    .longestName = 255,
    .nameInUnits = 1,
    .refusedCharacters = NULL,
    .refusesControls = 0,
    .caseTwins = WarnedCaseTwins,
    .links = LinksStored,
    .storesSpecialFiles = 1,
    .keepsHardLinks = 1,
    .mostMountedCluster = 0,
    .fixedInodes = 0,
    .folderStateSize = sizeof(NtfsFolder),
    .surveyStateSize = sizeof(NtfsSurvey),
    .ownName = NtfsOwnName,
    .nameSeen = NtfsNameSeen,
    .entryCost = NtfsEntryCost,
    .folderCost = NtfsFolderCost,
    .folderTooFull = NULL,
    .mergeSurvey = NtfsMergeSurvey,
    .surveyCost = NtfsSurveyCost,
    .largestVolume = NtfsLargestVolume,
    .capacity = NtfsCapacity,
    .ownCluster = NtfsOwnCluster,
    .mountTypes = "ntfs ntfs3",
    .windowsName = "NTFS",
    .readSignature = NtfsSignature,
};
