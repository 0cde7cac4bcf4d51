// What a folder takes on a freshly made volume of one kind: its files, its folders and the file
// system's own records. One file per file system in this folder implements a FileSystemModel,
// and registry.cpp lists them; the tally (survey/tally.h) feeds every model a survey was asked
// for, entry by entry and folder by folder, keeping for each only the state it declares here.
#ifndef VORKANTH_SURVEY_MODELS_FILE_SYSTEM_MODEL_H
#define VORKANTH_SURVEY_MODELS_FILE_SYSTEM_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include "survey/exact_bytes.h"

// What an entry is on a target volume: as the format's usual copier writes it. A link that the
// format stores as the file it names is seen as that file.
enum SeenKind {
    SeenFile,        // a file with its data
    SeenFolder,
    SeenFurtherName, // a further name of a file seen before (a hard link the copier keeps)
    SeenLink,        // a symbolic link, stored as a link
    SeenSpecial,     // a FIFO, socket or device, stored as such
};

// One entry of a folder as the models see it.
typedef struct {
    const char *name;   // as the walk read it: UTF-8 (on Windows the ANSI code page)
    uint32_t nameBytes; // the name's length in bytes
    uint32_t nameUnits; // in UTF-16 code units, as FAT, exFAT and NTFS store names
    enum SeenKind kind;
    uint64_t size;      // a file's size (a further name's: the file's), a link's target's
                        // length in bytes; 0 otherwise
    uint64_t held;      // what a file's data holds on its own volume, less than size where it
                        // has holes (a sparse file); size where that is not known
} SeenEntry;

// The most state a model keeps for one folder while it is listed, and for one target (its file
// system at one cluster size) over a whole survey. Each model declares how much of it it uses
// and checks at compile time that it fits.
enum { ModelFolderStateSize = 32, ModelSurveyStateSize = 32 };

typedef union {
    uint64_t aligned;
    unsigned char bytes[ModelFolderStateSize];
} ModelFolderState;

typedef union {
    uint64_t aligned;
    unsigned char bytes[ModelSurveyStateSize];
} ModelSurveyState;

// What a survey takes on one target, a file system at one cluster size.
typedef struct {
    ExactBytes fileBytes;   // the files' data clusters
    ExactBytes folderBytes; // the folders' own clusters (directory entries, indexes)
    ExactBytes recordBytes; // the file system's records of the files and folders
    ExactBytes mostExtraBytes; // beyond them, the most that the order a copier writes in can
                               // add (index blocks filled worst); 0 where order does not matter
    uint64_t files;         // entries other than folders the format stores
    uint64_t folders;       // folders listed, the start folder among them
    uint64_t tooLargeFiles; // files over the format's largest
} TargetCost;

// What a format's copier makes of a symbolic link.
enum LinkStorage {
    LinksStored,  // a link of its own
    LinksAsFiles, // the file it names (the copier follows it); a link to anything else cannot
                  // be written
    LinksRefused, // none: the format holds no links
};

// What a format cannot store, and what it stores but some system cannot open: counted per
// model, each kind with an example.
enum Refusal {
    RefusedNameCharacters, // a name with a character the format does not allow
    RefusedCaseTwins,      // a name equal to a sibling's but for case
    RefusedNameTooLong,    // longer than the format stores
    RefusedTooLargeFile,   // a file over the format's largest
    RefusedTooManyEntries, // a folder with more entries than the format allows
    RefusedLinks,          // a link, where the format stores none and the copier writes none
    RefusedFolderLinks,    // a link to a folder, where links are written as what they name
    RefusedDanglingLinks,  // a link to nothing, there
    RefusedSpecialFiles,   // FIFOs, sockets and devices, where the format holds none
    WarnedCaseTwins,       // names equal but for case, which the format stores but Windows
                           // cannot open both of
    RefusalCount
};

// Bytes of a device's start that tell a volume's kind: a boot sector, and ext4's superblock at
// 1024.
enum { VolumeSignatureSize = 2048 };

// A volume of the format as its mkfs makes it: what files and folders may take there, and what
// its own tables take.
typedef struct {
    uint64_t usableBytes; // the clusters or blocks mkfs leaves free, the root folder's taken
    uint64_t tableBytes;  // its allocation tables: the FATs, the allocation bitmap, the block
                          // and inode bitmaps and inode tables
    uint64_t freeInodes;  // where mkfs makes a fixed number of inodes, those left; else 0
} VolumeCapacity;

typedef struct {
    const char *name;       // as --target takes it
    uint32_t leastCluster;  // the cluster sizes the format and its mkfs allow, powers of two
    uint32_t mostCluster;
    uint64_t largestFile;   // the largest file the format stores; 0: no limit that matters
    uint32_t longestName;   // the longest name it stores, in UTF-16 units where it stores
                            // names so (nameInUnits), else in bytes
    int nameInUnits;
    const char *refusedCharacters; // characters no name may hold, beyond the controls where
                                   // refusesControls; null: any but "/"
    int refusesControls;
    int caseTwins;          // names equal but for case: 0 both stored, else RefusedCaseTwins
                            // or WarnedCaseTwins
    enum LinkStorage links; // what the copier makes of a symbolic link
    int storesSpecialFiles; // FIFOs, sockets and devices
    int keepsHardLinks;     // a further name of a file stays a name (else it is written in
                            // full, as a file of its own)
    uint32_t mostMountedCluster; // the largest cluster size this system mounts; 0: any
    int fixedInodes;        // mkfs makes a fixed number of inodes: every file, folder, link and
                            // special file takes one

    // The bytes of ModelFolderState and ModelSurveyState the model uses; the tally clears them
    // as a folder's listing starts, and as the survey starts.
    size_t folderStateSize;
    size_t surveyStateSize;
    // Tells a folder's state its own name (an entry of its parent) as its listing starts; null:
    // the model needs no such thing.
    void (*ownName)(const SeenEntry *folderEntry, void *folder);
    // Adds an entry's part to the state of the folder that holds it; once per entry.
    void (*nameSeen)(const SeenEntry *entry, void *folder);
    // Adds what an entry itself takes at clusterSize (its data, a record of its own) to cost;
    // may add to the target's survey state.
    void (*entryCost)(const SeenEntry *entry, uint32_t clusterSize, TargetCost *cost,
                      void *survey);
    // Adds what a folder takes at clusterSize, from its state, when its listing is done; may
    // add to the target's survey state.
    void (*folderCost)(const void *folder, uint32_t clusterSize, TargetCost *cost,
                       void *survey);
    // Whether the folder holds more entries than the format allows in one; null: no limit
    // that matters.
    int (*folderTooFull)(const void *folder);
    // Adds one walker's survey state into another's; null where surveyStateSize is 0.
    void (*mergeSurvey)(void *to, const void *from);
    // Adds what depends on the whole survey (a table of records that grows in steps), once,
    // after every walker's costs and states were added up; null: nothing does.
    void (*surveyCost)(const void *survey, uint32_t clusterSize, TargetCost *cost);
    // The largest volume of the format at clusterSize, in bytes; 0: none that matters here.
    uint64_t (*largestVolume)(uint32_t clusterSize);
    // The volume mkfs makes of volumeBytes with clusterSize (its defaults otherwise); 0 where
    // it refuses that. Null: --capacity does not know the format's layout.
    int (*capacity)(uint64_t volumeBytes, uint32_t clusterSize, VolumeCapacity *capacity);
    // The cluster size mkfs chooses by itself for a volume of volumeBytes; 0 where it chooses
    // none (it refuses the size). Null where capacity is.
    uint32_t (*ownCluster)(uint64_t volumeBytes);

    // How a mounted volume of this kind is recognised, for --fits: the names the Linux kernel's
    // mount table gives the kind (blank-separated; null: none), the name Windows gives its file
    // system (null: none), and the device's own first VolumeSignatureSize bytes, which tell
    // the kind and the cluster size (null: the model reads none).
    const char *mountTypes;
    const char *windowsName;
    int (*readSignature)(const unsigned char *start, uint32_t *clusterSize);
} FileSystemModel;

// The models, in the order the help and the messages list them; null-terminated.
extern const FileSystemModel *const FileSystemModels[];

// The most models there are: a bound for the arrays of the models a survey uses.
enum { MostFileSystemModels = 16 };

// The model of a name as --target takes it, in any case of its letters, or null.
const FileSystemModel *FindFileSystemModel(const char *name, int length);

// The models' names for a person, "fat32, exfat, ntfs, ext4, ext4-inline", in text (size
// bytes).
void FileSystemNames(char *text, int size);

// Whether the model's format allows clusterSize.
int ModelAllowsCluster(const FileSystemModel *model, uint32_t clusterSize);

// The total a target takes: files, folders and records; and the most it may take, in the worst
// order a copier may write in.
void TargetTotal(const TargetCost *cost, ExactBytes *total);
void TargetMost(const TargetCost *cost, ExactBytes *most);

// The model of a mounted volume: by its device's first VolumeSignatureSize bytes (when start
// is not null), which also give its cluster size, else by the kernel's name of its kind (the
// cluster size then stays as it is). Null when no model knows it.
const FileSystemModel *ModelOfMount(const char *mountType, const unsigned char *start,
                                    uint32_t *clusterSize);

// The model of a file system as Windows names it ("NTFS", "FAT32", "exFAT"), or null.
const FileSystemModel *ModelOfWindowsName(const char *name);

// Little-endian fields of an on-disk structure.
static inline uint32_t ReadLittle16(const unsigned char *at)
{
    return (uint32_t)at[0] | (uint32_t)at[1] << 8;
}

static inline uint32_t ReadLittle32(const unsigned char *at)
{
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

#endif
