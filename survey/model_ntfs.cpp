// NTFS as mkntfs makes it and ntfs-3g fills it. Every file and folder has a file record of
// 1 KiB in the MFT, which grows in steps as records are added. A small file's data stays in
// its record; a folder's index stays in its record while its entries fit, and then moves to
// index blocks of 4 KiB.
#include "survey/file_system_model.h"

enum { NtfsRecordSize = 1024, NtfsIndexBlockSize = 4096 };

// Room for a file's data inside its record, less its name's attribute.
enum { NtfsResidentRoom = 736 };

// Room for a folder's index entries inside its record, less the folder's own name entry.
enum { NtfsIndexRoom = 704 - 120 };

// Records mkntfs makes; the first user record has number NtfsFirstUserRecord.
enum { NtfsMadeRecords = 27, NtfsFirstUserRecord = 64 };

// The MFT grows by at least this much at a time.
enum { NtfsLeastMftStep = 16384 };

static uint64_t Align8(uint64_t bytes)
{
    return (bytes + 7) & ~(uint64_t)7;
}

// The bytes of a name's index entry.
static uint64_t IndexEntryBytes(const SeenEntry *entry)
{
    return Align8(82 + 2 * (uint64_t)entry->nameUnits);
}

static void NtfsNameSeen(const SeenEntry *entry, FolderSums *folder)
{
    folder->sum[0] += IndexEntryBytes(entry);
}

static void NtfsOwnName(const SeenEntry *folderEntry, FolderSums *folder)
{
    folder->sum[1] = IndexEntryBytes(folderEntry);
}

static void NtfsEntryCost(const SeenEntry *entry, uint32_t clusterSize, TargetCost *cost)
{
    if (!entry->hasData)
        return;
    uint64_t room = NtfsResidentRoom - Align8(66 + 2 * (uint64_t)entry->nameUnits);
    if (entry->nameUnits <= 300 && entry->size <= room)
        return; // kept in its record
    AddRoundedUp(&cost->fileBytes, entry->size, clusterSize);
}

static void NtfsFolderCost(const FolderSums *folder, uint32_t clusterSize, TargetCost *cost)
{
    uint64_t entries = folder->sum[0];
    uint64_t room = NtfsIndexRoom > folder->sum[1] ? NtfsIndexRoom - folder->sum[1] : 0;
    if (entries <= room)
        return;
    // Index blocks filled to about ln 2, as a B-tree filled by insertions is.
    uint64_t blocks = (uint64_t)((long double)entries / (NtfsIndexBlockSize * 0.693L)) + 1;
    AddBytes(&cost->folderBytes, WholeClusters(blocks * NtfsIndexBlockSize, clusterSize));
}

static void NtfsSurveyCost(uint32_t clusterSize, TargetCost *cost)
{
    uint64_t records = cost->files + cost->folders + cost->modelCount[0];
    uint64_t made = WholeClusters((uint64_t)NtfsMadeRecords * NtfsRecordSize, clusterSize);
    uint64_t needed = (NtfsFirstUserRecord + records) * NtfsRecordSize;
    if (needed <= made)
        return;
    uint64_t step = clusterSize > (uint32_t)NtfsLeastMftStep ? clusterSize : (uint32_t)NtfsLeastMftStep;
    AddBytes(&cost->recordBytes, WholeClusters(needed - made, step));
}

const FileSystemModel NtfsModel = {
    "ntfs", 512, 65536, 0,
    NtfsNameSeen, NtfsOwnName, NtfsEntryCost, NtfsFolderCost, NtfsSurveyCost, NULL,
};
