#include "display/layout_results.h"

#include <stdio.h>

// Exactly 2^-20: megabytes without any rounding error.
static const long double MegabyteFactor = 1.0L / 1048576.0L;

// The double nearest to 0.01, widened unchanged: a hair above one hundredth, so a percentage
// exactly halfway between two whole numbers shows the lower one.
static const long double PercentFactor = (long double)0.01;

static void AddCell(ResultCell *cells, int *count, int column, int row, const char *text)
{
    ResultCell *cell = &cells[(*count)++];
    cell->column = column;
    cell->row = row;
    int length = snprintf(cell->text, sizeof cell->text, "%s", text);
    cell->length = length < (int)sizeof cell->text ? length : (int)sizeof cell->text - 1;
}

// Whole numbers: nearest, halves to even, blanks in front up to the width, never cut.
static void AddNumberCell(ResultCell *cells, int *count, int column, int row, const char *format,
                          long double value)
{
    char text[256];
    snprintf(text, sizeof text, format, value);
    AddCell(cells, count, column, row, text);
}

int LayoutResults(const AllocationTotalsRecord *totals, const uint32_t *clusterSizes,
                  uint32_t volumeClusterSize, ResultCell *cells)
{
    int count = 0;
    long double raw = totals->RawBytes;
    AddNumberCell(cells, &count, BytesColumn, TotalsRow, "%10.0Lf", raw);
    AddNumberCell(cells, &count, MegabytesColumn, TotalsRow, "%6.0Lf", raw * MegabyteFactor);

    for (int i = 0; clusterSizes[i] != 0 && i < ClusterSizeCount; i++) {
        int row = FirstClusterRow + i;
        long double allocated = totals->AllocatedBytes[i];
        char text[256];
        snprintf(text, sizeof text, "%u%c", (unsigned)clusterSizes[i],
                 clusterSizes[i] == volumeClusterSize ? '*' : ' ');
        AddCell(cells, &count, ClusterSizeColumn, row, text);
        AddNumberCell(cells, &count, BytesColumn, row, "%10.0Lf", allocated);
        AddNumberCell(cells, &count, MegabytesColumn, row, "%6.0Lf", allocated * MegabyteFactor);
        if (raw > 0.0L)
            AddNumberCell(cells, &count, PercentColumn, row, "%5.0Lf",
                          allocated / (raw * PercentFactor));
    }
    return count;
}
