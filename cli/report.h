// What vorkanth-cli prints: the table as text, or as one JSON object, and what the survey
// passed over.
#ifndef VORKANTH_CLI_REPORT_H
#define VORKANTH_CLI_REPORT_H

#include <stdint.h>
#include <stdio.h>

#include "survey/folder_survey.h"

// The path (escaped for the terminal), a heading with the window's column titles, then the
// table's rows with every cell right-aligned at its column. A cell too wide for its place is
// moved right, never over another.
void WriteTextReport(FILE *out, const char *path, const AllocationTotalsRecord *totals,
                     uint32_t volumeClusterSize);

// One JSON object: path, raw_bytes, volume_cluster_size, one row per cluster size, and what
// the survey passed over. Every number is the table's own figure, written in full however
// large. Paths are written as UTF-8; bytes that are not valid UTF-8 become U+FFFD.
void WriteJsonReport(FILE *out, const char *path, const AllocationTotalsRecord *totals,
                     uint32_t volumeClusterSize, const SurveySkipRecord *skips);

// One line per kind of thing passed over, with its count and its first path, such as
// "3 Ordner nicht lesbar, z. B. daten/privat"; nothing for a survey that passed nothing over.
void WriteSkipReport(FILE *out, const SurveySkipRecord *skips);

#endif
