// What a folder takes on a freshly made volume of one kind: its files, its folders and the file
// system's own records. One file per file system in this folder implements a FileSystemModel,
// and registry.cpp lists them; the tally (survey/tally.h) feeds every model a survey was asked
// for, entry by entry and folder by folder, keeping for each only the state it declares here.
#ifndef VORKANTH_SURVEY_MODELS_FILE_SYSTEM_MODEL_H
#define VORKANTH_SURVEY_MODELS_FILE_SYSTEM_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include "survey/exact_bytes.h"

// One entry of a folder as the models see it.
typedef struct {
    const char *name;   // as the walk read it: UTF-8 (on Windows the ANSI code page)
    uint32_t nameBytes; // the name's length in bytes
    uint32_t nameUnits; // in UTF-16 code units, as FAT, exFAT and NTFS store names
    int isFolder;
    int hasData;        // a file whose size counts; links and further names of a file
                        // counted before are names alone
    uint64_t size;      // of a file with data; 0 otherwise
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
    uint64_t files;         // entries other than folders
    uint64_t folders;       // folders listed, the start folder among them
    uint64_t tooLargeFiles; // files over the format's largest
} TargetCost;

// Bytes of a device's start that tell a volume's kind: a boot sector, and ext4's superblock at
// 1024.
enum { VolumeSignatureSize = 2048 };

typedef struct {
    const char *name;       // as --target takes it
    uint32_t leastCluster;  // the cluster sizes the format and its mkfs allow, powers of two
    uint32_t mostCluster;
    uint64_t largestFile;   // the largest file the format stores; 0: no limit that matters

    // The bytes of ModelFolderState and ModelSurveyState the model uses; the tally clears them
    // as a folder's listing starts, and as the survey starts.
    size_t folderStateSize;
    size_t surveyStateSize;
    // Tells a folder's state its own name (an entry of its parent) as its listing starts; null:
    // the model needs no such thing.
    void (*ownName)(const SeenEntry *folderEntry, void *folder);
    // Adds an entry's part to the state of the folder that holds it; once per entry.
    void (*nameSeen)(const SeenEntry *entry, void *folder);
    // Adds what an entry itself takes at clusterSize (its data, a record of its own) to cost.
    void (*entryCost)(const SeenEntry *entry, uint32_t clusterSize, TargetCost *cost);
    // Adds what a folder takes at clusterSize, from its state, when its listing is done; may
    // add to the target's survey state.
    void (*folderCost)(const void *folder, uint32_t clusterSize, TargetCost *cost,
                       void *survey);
    // Adds one walker's survey state into another's; null where surveyStateSize is 0.
    void (*mergeSurvey)(void *to, const void *from);
    // Adds what depends on the whole survey (a table of records that grows in steps), once,
    // after every walker's costs and states were added up; null: nothing does.
    void (*surveyCost)(const void *survey, uint32_t clusterSize, TargetCost *cost);
    // The smallest image, in bytes (whole MiB), that this format's mkfs makes with clusterSize
    // and that then holds what cost counts; 0 where none does. Null: the format has no image
    // answer here.
    uint64_t (*imageBytes)(uint32_t clusterSize, const TargetCost *cost);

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

// The model of a name as --target takes it, or null.
const FileSystemModel *FindFileSystemModel(const char *name, int length);

// The models' names for a person, "fat32, exfat, ntfs, ext4, ext4-inline", in text (size
// bytes): all of them, or those with an image answer.
void FileSystemNames(char *text, int size, int withImage);

// Whether the model's format allows clusterSize.
int ModelAllowsCluster(const FileSystemModel *model, uint32_t clusterSize);

// The total a target takes: files, folders and records.
void TargetTotal(const TargetCost *cost, ExactBytes *total);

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
