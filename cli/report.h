// What vorkanth-cli prints: the table as text (report_text.cpp) or as one JSON object
// (report_json.cpp), with the advice, the profile, the figures per folder and the target
// volumes' tables when asked for, and what the survey passed over. Both read the same Report,
// and what they decide alike is decided here.
#ifndef VORKANTH_CLI_REPORT_H
#define VORKANTH_CLI_REPORT_H

#include <stdint.h>
#include <stdio.h>

#include "cli/json_writer.h"
#include "survey/fits.h"
#include "survey/images/image_format.h"
#include "survey/survey.h"

// Why no volume of the target's kind could hold what it takes: "too_large" (none of that
// cluster size is so large), "not_mountable_here" (this system mounts none with that cluster
// size); null where one could.
const char *NoVolumeKey(const SurveyTarget *target, const TargetCost *cost);

// The answer to one image of --image: the least image of a format that holds the folder.
typedef struct {
    const ImageFormat *format;
    uint32_t askedCluster;         // 0: mkfs's own choice
    int target[ImageClusterSteps]; // the survey's target of each cluster size the answer
                                   // needs; -1 where none
    ImageSize size;                // size.bytes 0: none holds it
    uint64_t tooLargeFiles;        // why none does: files over the format's largest; else
                                   // size.noImage says why, or no image of the format is so large
} ImageAnswer;

// The answer of --capacity for one target: a volume of the size asked, as mkfs makes it.
typedef struct {
    int made;                 // 0: mkfs refuses such a volume with the target's cluster size
    VolumeCapacity capacity;
    ExactBytes neededBytes;   // the most the folder takes there (as --fits counts it)
    uint64_t neededInodes;    // where mkfs makes a fixed number of inodes; else 0
    int mkfsDefault;          // the target's cluster size is the one mkfs chooses by itself
    int fits;                 // room and inodes enough, and nothing the format refuses
} CapacityAnswer;

// A folder of a run over several that its total does not count again: it lies in another of
// them, or names one again.
typedef struct {
    const char *path;
    const char *within; // the folder it lies in, as given
} FolderLeftOut;

// The total of a run over several folders: which of them it holds, and which not.
typedef struct {
    const char *const *paths;     // the folders it counts, as given
    int pathCount;
    const FolderLeftOut *inside;  // surveyed, but not counted again
    int insideCount;
    const char *const *unsurveyed; // not surveyed at all (told on standard error)
    int unsurveyedCount;
    int eachHardLink;             // -l: every name counted
} TotalOfFolders;

typedef struct {
    const char *path;
    const TotalOfFolders *total;  // the total of several folders: path is null; else null
    const Survey *survey;
    const uint32_t *clusterSizes; // the table's rows, 0-terminated, all of them accounted ones
    uint32_t volumeClusterSize;   // marked wherever it stands; 0 when the system does not tell
    int recommend;                // whether to give the advice, and its bound in per cent
    long double recommendPercent;
    int profile;                  // whether to show the profile, and its slack's cluster size
    uint32_t profileClusterSize;
    int folders;                  // whether to show the figures per folder, and their cluster
    uint32_t foldersClusterSize;  // size
    int targetCount;              // the survey's first targets are those of --target
    const FitsAnswer *fits;       // null: not asked
    const ImageAnswer *images;    // --image, in the order asked
    int imageCount;
    int excluding;                // --exclude left entries out: say how many
    uint64_t capacityBytes;       // --capacity: its answer for each of the first targetCount
    const CapacityAnswer *capacity; // targets; null: not asked
} Report;

// The largest size of the table whose allocation stays within the bound above the raw total;
// 0 when none does.
uint32_t RecommendedClusterSize(const Report *report);

// What the files of a profile class take at the profile's cluster size beyond their sizes.
ExactBytes ClassSlack(const Report *report, int profileClass);

// The survey's figures per folder in the order they are shown: the most slack first, then by
// path. Their places in Survey.buckets, in a new array (null without memory: then in the order
// they were made).
int *FoldersBySlack(const Survey *survey);

// The files too large for a target's format that the survey kept by path, one at a time:
// *next starts at 0; null after the last.
const LargeFileExample *NextTooLarge(const Report *report, const FileSystemModel *model,
                                     int *next);

// Each cause of a skip: its words for a person, and its key in the JSON.
const char *CauseWords(enum SkipReason reason);
const char *CauseKey(enum SkipReason reason);

// The words for a cause, in German, in the terminal's code page: the program's own, or the
// system's where it has none.
const char *CauseText(SkipCause cause, char *text, int size);

// The path (escaped for the terminal), a heading with the window's column titles, the table's
// rows with every cell right-aligned at its column (a cell too wide for its place is moved
// right, never over another), the volume's cluster size where no row shows it, then the advice
// and the profile when asked for, then one table per file system of --target, the answer of
// --fits and that of --image. Every table widens where a figure needs the room.
void WriteTextReport(FILE *out, const Report *report);

// The object of WriteJsonReport as a value of json: inside an array (key null) or as an object's
// member.
void WriteJsonSurvey(JsonWriter *json, const char *key, const Report *report);

// One JSON object: path (for a total: paths, inside_another, not_surveyed), raw_bytes, volume_cluster_size, one row per cluster size of the table,
// what the survey passed over, and the advice, the profile, the folders, the targets, the
// answers of --fits and --image when asked for. Every number is written in full however large.
void WriteJsonReport(FILE *out, const Report *report);

// One line per kind of thing passed over, with its count and its first path, such as
// "3 Ordner nicht lesbar, z. B. daten/privat"; nothing for a survey that passed nothing over.
void WriteSkipReport(FILE *out, const SurveySkipRecord *skips);

#endif
