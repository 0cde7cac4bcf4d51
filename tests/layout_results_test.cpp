// The results table's cells: texts, positions and order, for the formats of the window. Built
// natively and for Windows, whose C library formats the 80-bit numbers its own way.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <tuple>
#include <vector>

#include "display/layout_results.h"

namespace {

typedef std::tuple<int, int, std::string> Cell; // column, row, text

std::vector<Cell> Layout(const AllocationTotalsRecord &totals, uint32_t volumeClusterSize)
{
    ResultCell cells[MaxResultCells];
    int count = LayoutResults(&totals, ClusterSizeTable, volumeClusterSize, cells);
    std::vector<Cell> result;
    for (int i = 0; i < count; i++) {
        EXPECT_EQ((int)strlen(cells[i].text), cells[i].length) << cells[i].text;
        result.emplace_back(cells[i].column, cells[i].row, cells[i].text);
    }
    return result;
}

// Totals whose allocation is the same at every cluster size.
AllocationTotalsRecord Uniform(long double raw, long double allocated)
{
    AllocationTotalsRecord totals;
    totals.RawBytes = raw;
    for (int i = 0; i < ClusterSizeCount; i++)
        totals.AllocatedBytes[i] = allocated;
    return totals;
}

// The text of one cell, found by position.
std::string TextAt(const std::vector<Cell> &cells, int column, int row)
{
    for (const Cell &cell : cells)
        if (std::get<0>(cell) == column && std::get<1>(cell) == row)
            return std::get<2>(cell);
    return "<no cell>";
}

TEST(LayoutResults, ZeroTotalsShowZerosAndNoPercentages)
{
    struct Case {
        uint32_t volume;
        const char *markedRow; // text of the marked size cell, or null for none
    } cases[] = {
        {0, nullptr},          // before the first survey
        {4096, "4096*"},       // an empty folder on a volume of 4096-byte clusters
        {131072, nullptr},     // a cluster size the table does not have
        {1000, nullptr},
    };
    for (const Case &c : cases) {
        std::vector<Cell> cells = Layout(Uniform(0, 0), c.volume);
        std::vector<Cell> expected = {{28, 9, "         0"}, {38, 9, "     0"}};
        for (int i = 0; i < ClusterSizeCount; i++) {
            std::string size = std::to_string(ClusterSizeTable[i]);
            bool marked = c.markedRow != nullptr && size + "*" == c.markedRow;
            expected.emplace_back(12, 10 + i, size + (marked ? "*" : " "));
            expected.emplace_back(28, 10 + i, "         0");
            expected.emplace_back(38, 10 + i, "     0");
        }
        EXPECT_EQ(26u, cells.size()) << "volume " << c.volume;
        EXPECT_EQ(expected, cells) << "volume " << c.volume;
    }
}

TEST(LayoutResults, OneSmallFileOnAVolumeOf2048ByteClusters)
{
    AllocationTotalsRecord totals = {1000, {1024, 1024, 2048, 4096, 8192, 16384, 32768, 65536}};
    std::vector<Cell> expected = {
        {28, 9, "      1000"}, {38, 9, "     0"},
        {12, 10, "512 "},   {28, 10, "      1024"}, {38, 10, "     0"}, {46, 10, "  102"},
        {12, 11, "1024 "},  {28, 11, "      1024"}, {38, 11, "     0"}, {46, 11, "  102"},
        {12, 12, "2048*"},  {28, 12, "      2048"}, {38, 12, "     0"}, {46, 12, "  205"},
        {12, 13, "4096 "},  {28, 13, "      4096"}, {38, 13, "     0"}, {46, 13, "  410"},
        {12, 14, "8192 "},  {28, 14, "      8192"}, {38, 14, "     0"}, {46, 14, "  819"},
        {12, 15, "16384 "}, {28, 15, "     16384"}, {38, 15, "     0"}, {46, 15, " 1638"},
        {12, 16, "32768 "}, {28, 16, "     32768"}, {38, 16, "     0"}, {46, 16, " 3277"},
        {12, 17, "65536 "}, {28, 17, "     65536"}, {38, 17, "     0"}, {46, 17, " 6554"},
    };
    EXPECT_EQ(expected, Layout(totals, 2048));
}

TEST(LayoutResults, MegabytesRoundToNearestWithHalvesToEven)
{
    struct Case {
        long double bytes;
        const char *megabytes;
    } cases[] = {
        {524288.0L, "     0"},        // 0.5
        {786432.0L, "     1"},        // 0.75
        {1572864.0L, "     2"},       // 1.5
        {2621440.0L, "     2"},       // 2.5
        {3670016.0L, "     4"},       // 3.5
        {1048575.0L, "     1"},
        {1048576.0L * 999999, "999999"},
        {1048576.0L * 1000000, "1000000"},
    };
    for (const Case &c : cases) {
        std::vector<Cell> cells = Layout(Uniform(c.bytes, c.bytes), 0);
        EXPECT_EQ(c.megabytes, TextAt(cells, 38, 9)) << "totals row, bytes " << (double)c.bytes;
        EXPECT_EQ(c.megabytes, TextAt(cells, 38, 17)) << "65536 row, bytes " << (double)c.bytes;
    }
}

TEST(LayoutResults, PercentagesOfTheRawTotal)
{
    struct Case {
        long double raw;
        long double allocated;
        const char *percent;
    } cases[] = {
        {4096, 4096, "  100"},
        {1, 65536, "6553600"},          // wider than the column: written in full
        {200 * 512.0L, 203 * 512.0L, "  101"}, // exactly 101.5: the factor is a hair above 0.01
        {3, 4, "  133"},
        {3, 5, "  167"},
        {1e18L, 1e18L + 1e15L, "  100"},
    };
    for (const Case &c : cases) {
        std::vector<Cell> cells = Layout(Uniform(c.raw, c.allocated), 0);
        EXPECT_EQ(34u, cells.size());
        for (int row = 10; row <= 17; row++)
            EXPECT_EQ(c.percent, TextAt(cells, 46, row))
                << "raw " << (double)c.raw << ", allocated " << (double)c.allocated;
    }
}

TEST(LayoutResults, NumbersWiderThanTheirColumnAreWrittenInFull)
{
    struct Case {
        long double bytes;
        const char *text;
    } cases[] = {
        {9999999999.0L, "9999999999"},
        {10000000000.0L, "10000000000"},
        {18446744073709551615.0L, "18446744073709551615"},
    };
    for (const Case &c : cases) {
        std::vector<Cell> cells = Layout(Uniform(c.bytes, c.bytes), 0);
        EXPECT_EQ(c.text, TextAt(cells, 28, 9));
        EXPECT_EQ(c.text, TextAt(cells, 28, 10));
    }
}

} // namespace
