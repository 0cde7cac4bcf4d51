// What vorkanth-cli prints: the table as text, or as one JSON object, with the advice and the
// profile when asked for, and what the survey passed over.
#ifndef VORKANTH_CLI_REPORT_H
#define VORKANTH_CLI_REPORT_H

#include <stdint.h>
#include <stdio.h>

#include "survey/survey.h"

// The answer to --fits: whether the folder fits on a mounted volume.
typedef struct {
    const char *path;            // the volume's path as given
    const FileSystemModel *model; // its file system
    uint32_t clusterSize;
    uint64_t freeBytes;          // what an ordinary user may still write there
    long double neededBytes;     // what the folder takes there, by the model
    int guessed;                 // the kind came from --target, not from the volume
    int used;                    // the volume holds more than a fresh one: the model assumes
                                 // that free folder slots are not reused
} FitsAnswer;

// The answer to --image: the smallest image of a format that holds the folder.
typedef struct {
    const FileSystemModel *model;
    uint32_t clusterSize;
    uint64_t imageBytes; // 0: none holds it
    int tooLargeFiles;   // why none does: a file over the format's limit; else the format's
                         // largest volume at this cluster size is too small
} ImageAnswer;

typedef struct {
    const char *path;
    const Survey *survey;
    const AllocationTotalsRecord *totals; // the survey's, as the table shows them
    const uint32_t *clusterSizes; // the table's rows, 0-terminated, all of them accounted ones
    uint32_t volumeClusterSize;   // marked wherever it stands; 0 when the system does not tell
    const SurveySkipRecord *skips;
    int recommend;                // whether to give the advice, and its bound in per cent
    long double recommendPercent;
    const FileSizeProfile *profile;   // null: no profile
    uint32_t profileClusterSize;      // the slack of the profile is at this size
    int folders;                      // the figures per folder (the survey's buckets), at
    uint32_t foldersClusterSize;      // this cluster size
    const SurveyTarget *targets;      // the target volumes' tables (--target), in this order
    const TargetCost *targetCosts;
    int targetCount;
    const FitsAnswer *fits;           // null: not asked
    const ImageAnswer *image;         // null: not asked
} Report;

// The largest cluster size of the table whose allocation stays within the bound above the raw
// total; 0 when none does.
uint32_t RecommendedClusterSize(const Report *report);

// The path (escaped for the terminal), a heading with the window's column titles, the table's
// rows with every cell right-aligned at its column (a cell too wide for its place is moved
// right, never over another), the volume's cluster size where no row shows it, then the advice
// and the profile when asked for, then one table per file system of --target, the answer of
// --fits and that of --image.
void WriteTextReport(FILE *out, const Report *report);

// One JSON object: path, raw_bytes, volume_cluster_size, one row per cluster size of the table,
// what the survey passed over, and the advice and the profile when asked for. Every number is
// the table's own figure, written in full however large. Paths are written as UTF-8; bytes that
// are not valid UTF-8 become U+FFFD.
void WriteJsonReport(FILE *out, const Report *report);

// The words for a cause, in German: the program's own, or the system's where it has none.
const char *CauseText(SkipCause cause, char *text, int size);

// One line per kind of thing passed over, with its count and its first path, such as
// "3 Ordner nicht lesbar, z. B. daten/privat"; nothing for a survey that passed nothing over.
void WriteSkipReport(FILE *out, const SurveySkipRecord *skips);

#endif
