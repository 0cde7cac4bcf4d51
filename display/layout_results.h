// The results table as text cells: what the window draws and the text front end prints.
#ifndef VORKANTH_DISPLAY_LAYOUT_RESULTS_H
#define VORKANTH_DISPLAY_LAYOUT_RESULTS_H

#include <stdint.h>

#include "survey/survey.h"

// The table's columns, by the right edge of their text in character widths, and its rows in
// line heights: the totals row, then one row per cluster size.
enum {
    ClusterSizeColumn = 12,
    BytesColumn = 28,
    MegabytesColumn = 38,
    PercentColumn = 46,
    TotalsRow = 9,
    FirstClusterRow = 10,
};

// The most cells a table has: two in the totals row, four in each cluster row, one row for
// each accounted cluster size at most.
enum { MaxResultCells = 2 + 4 * AccountedSizeCount };

// Room for any cell: the text front end writes exact counts of up to 2^128 bytes, 39 digits.
enum { ResultTextSize = 48 };

typedef struct {
    int column;                 // x of the text's right edge, in character widths
    int row;                    // y of the text's top edge, in line heights
    char text[ResultTextSize];  // zero-terminated
    int length;                 // characters of text, leading blanks included
} ResultCell;

// The table's figures, computed once for the window, the text and the JSON alike: the
// megabytes of a byte count, and an allocation in per cent of the raw total (which must be
// above 0).
long double MegabytesOf(long double bytes);
long double PercentOf(long double allocated, long double raw);

// A whole-number figure as the table writes it: rounded to the nearest whole number, halves to
// even, blanks in front up to width (0: none), never cut. Returns the length written.
int FormatWholeNumber(char *text, int size, int width, long double value);

// Lays out the table of totals for the cluster sizes of clusterSizes (0-terminated, at most
// AccountedSizeCount of the accounted ones), marking the row equal to volumeClusterSize. Fills
// cells in drawing order and returns their number: for the window's eight sizes 34 when
// totals->RawBytes > 0, otherwise 26 (no percentages).
int LayoutResults(const AllocationTotalsRecord *totals, const uint32_t *clusterSizes,
                  uint32_t volumeClusterSize, ResultCell *cells);

#endif
