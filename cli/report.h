// What vorkanth-cli prints: the table as text, or as one JSON object.
#ifndef VORKANTH_CLI_REPORT_H
#define VORKANTH_CLI_REPORT_H

#include <stdint.h>
#include <stdio.h>

#include "survey/folder_survey.h"

// The path, a heading with the window's column titles, then the table's rows with every cell
// right-aligned at its column. A cell too wide for its place is moved right, never over
// another.
void WriteTextReport(FILE *out, const char *path, const AllocationTotalsRecord *totals,
                     uint32_t volumeClusterSize);

// One JSON object: path, raw_bytes, volume_cluster_size and one row per cluster size. The path
// is written as UTF-8; bytes that are not valid UTF-8 become U+FFFD.
void WriteJsonReport(FILE *out, const char *path, const AllocationTotalsRecord *totals,
                     uint32_t volumeClusterSize);

#endif
