/*
 * Turns a survey's totals into the results table's text cells and computes its megabyte and
 * per-cent figures. LayoutResults adds the totals row, then one row per listed cluster size.
 * AddNumberCell formats each figure with FormatWholeNumber, and AddCell copies it into a
 * fixed-size cell. The cells come out in drawing order, and the caller's array needs room for
 * MaxResultCells.
 */
#include "display/layout_results.h"

#include <stdio.h>

// Exactly 2^-20: megabytes without any rounding error.
static const long double MegabyteFactor = 1.0L / 1048576.0L;

// The double nearest to 0.01, widened unchanged: a hair above one hundredth, so a percentage
// exactly halfway between two whole numbers shows the lower one.
static const long double PercentFactor = (long double)0.01;

long double MegabytesOf(long double bytes)
{
    return bytes * MegabyteFactor;
}

long double PercentOf(long double allocated, long double raw)
{
    // For example, 150 bytes allocated of 200 raw gives 150 / (200 × 0.01) = 75.
    return allocated / (raw * PercentFactor);
}

int FormatWholeNumber(char *text, int size, int width, long double value)
{
    int length = snprintf(text, (size_t)size, "%*.0Lf", width, value);
    // snprintf returns the length it would have written, so it is clamped to what was stored: size
    // 8 with 12 characters gives 7.
    return length < size ? length : size - 1;
}

static void AddCell(ResultCell *cells, int *count, int column, int row, const char *text)
{
    // Each call takes the next free cell, so the caller's array must have room for every cell
    // still to come.
    ResultCell *cell = &cells[(*count)++];
    cell->column = column;
    cell->row = row;
    int length = snprintf(cell->text, sizeof cell->text, "%s", text);
    // A text of 48 characters or more is cut to 47, and the length is clamped to match.
    cell->length = length < (int)sizeof cell->text ? length : (int)sizeof cell->text - 1;
}

// The table's widths: "%10.0Lf" for bytes, "%6.0Lf" for megabytes, "%5.0Lf" for per cent.
enum { BytesWidth = 10, MegabytesWidth = 6, PercentWidth = 5 };

static void AddNumberCell(ResultCell *cells, int *count, int column, int row, int width,
                          long double value)
{
    char text[256];
    FormatWholeNumber(text, sizeof text, width, value);
    AddCell(cells, count, column, row, text);
}

int LayoutResults(const AllocationTotalsRecord *totals, const uint32_t *clusterSizes,
                  uint32_t volumeClusterSize, ResultCell *cells)
{
    int count = 0;
    long double raw = totals->RawBytes;
    AddNumberCell(cells, &count, BytesColumn, TotalsRow, BytesWidth, raw);
    AddNumberCell(cells, &count, MegabytesColumn, TotalsRow, MegabytesWidth, MegabytesOf(raw));

    // Stops at the first 0 or after AccountedSizeCount sizes, whichever comes first.
    for (int i = 0; i < AccountedSizeCount && clusterSizes[i] != 0; i++) {
        int row = FirstClusterRow + i;
        long double allocated = AllocatedAt(totals, clusterSizes[i]);
        char text[256];
        // Every label ends in one marker character: '*' for the volume's own size, such as
        // "4096*", and a blank for every other.
        snprintf(text, sizeof text, "%u%c", (unsigned)clusterSizes[i],
                 clusterSizes[i] == volumeClusterSize ? '*' : ' ');
        AddCell(cells, &count, ClusterSizeColumn, row, text);
        AddNumberCell(cells, &count, BytesColumn, row, BytesWidth, allocated);
        AddNumberCell(cells, &count, MegabytesColumn, row, MegabytesWidth, MegabytesOf(allocated));
        // With no raw bytes there is no per cent, so the row has three cells.
        if (raw > 0.0L)
            AddNumberCell(cells, &count, PercentColumn, row, PercentWidth,
                          PercentOf(allocated, raw));
    }
    return count;
}
