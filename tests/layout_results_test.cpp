// The results table's cells: texts, positions and order, for the formats of the window; and
// where the window puts them and its logo, in pixels, for the metrics of several systems.
// Built natively and for Windows, whose C library formats the 80-bit numbers its own way.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <tuple>
#include <vector>

#include "display/layout_results.h"
#include "display/window_layout.h"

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

// The window's geometry as measured under Wine (probe metrics): the template's frames in
// pixels for a dialog base unit of (bx, by), with the font's layout units and the widest
// figures of each column.
WindowGeometry Measured(int bx, int by, int charWidth, int lineHeight, int figure,
                        int widestBytes, int widestMegabytes, int widestPercent)
{
    auto dialog = [&](int x, int y, int cx, int cy) {
        PixelRect r = {x * bx / 4, y * by / 8, (x + cx) * bx / 4, (y + cy) * by / 8};
        return r;
    };
    WindowGeometry g = {};
    g.charWidth = charWidth;
    g.lineHeight = lineHeight;
    g.textHeight = g.captionHeight = lineHeight;
    g.edgeWidth = g.edgeHeight = 2;
    g.client = dialog(0, 0, 258, 157);
    g.tableFrame = dialog(4, 54, 164, 98);
    g.columnFrames[0] = dialog(8, 62, 40, 86);
    g.columnFrames[1] = dialog(52, 62, 50, 86);
    g.columnFrames[2] = dialog(106, 62, 32, 86);
    g.columnFrames[3] = dialog(142, 62, 22, 86);
    g.figuresWidth[0] = 6 * figure; // "65536*", the mark as wide as a figure
    g.figuresWidth[1] = widestBytes * figure;
    g.figuresWidth[2] = widestMegabytes * figure;
    g.figuresWidth[3] = widestPercent * figure;
    g.logoWidth = 157;
    g.logoHeight = 76;
    return g;
}

bool Inside(const PixelRect &r, int left, int top, int right, int bottom)
{
    return left >= r.left && top >= r.top && right <= r.right && bottom <= r.bottom;
}

bool Overlap(const PixelRect &r, int left, int top, int right, int bottom)
{
    return left < r.right && right > r.left && top < r.bottom && bottom > r.top;
}

TEST(LayoutWindow, FiguresAndLogoInsideTheirPlacesUnderEachSystemsMetrics)
{
    struct Case {
        const char *name;
        WindowGeometry geometry;
        unsigned movedColumns;
        int movedRows, movedLogo;
    } cases[] = {
        // Windows' system font, and Wine's with its bitmap system font: nothing moves.
        {"system font, 96 DPI", Measured(8, 16, 7, 16, 8, 11, 5, 4), 0, 0, 0},
        {"system font, 96 DPI, 10-digit bytes", Measured(8, 16, 7, 16, 8, 10, 6, 4), 0, 0, 0},
        // A prefix without that font: a TrueType face with figures 9 wide, base unit 9.
        {"TrueType face, 96 DPI", Measured(9, 16, 7, 16, 9, 11, 5, 4), 0xE, 0, 1},
        {"TrueType face, 96 DPI, 1-digit figures", Measured(9, 16, 7, 16, 9, 1, 1, 3), 0x8, 0, 1},
        // The bitmap font at 120 and 144 DPI: the frames grow, the font does not.
        {"system font, 120 DPI", Measured(10, 20, 7, 16, 8, 11, 5, 4), 0xE, 1, 1},
        {"system font, 144 DPI", Measured(12, 24, 7, 16, 8, 11, 5, 4), 0xE, 1, 1},
        // A large font in small frames: rows share the height, and overlap.
        {"large font, small frames", Measured(6, 12, 9, 20, 10, 11, 5, 4), 0xF, 1, 1},
    };
    for (const Case &c : cases) {
        const WindowGeometry &g = c.geometry;
        WindowLayout layout;
        LayoutWindow(&g, &layout);
        EXPECT_EQ(c.movedColumns, layout.movedColumns) << c.name;
        EXPECT_EQ(c.movedRows, layout.movedRows) << c.name;
        EXPECT_EQ(c.movedLogo, layout.movedLogo) << c.name;
        static const int units[TableColumnCount] = {12, 28, 38, 46};
        for (int i = 0; i < TableColumnCount; i++) {
            const PixelRect &frame = g.columnFrames[i], &inside = layout.columnInside[i];
            // The inside: within the lines and below the caption.
            EXPECT_EQ(frame.left + 2, inside.left) << c.name << ", column " << i;
            EXPECT_EQ(frame.right - 2, inside.right) << c.name << ", column " << i;
            EXPECT_EQ(frame.top + g.lineHeight, inside.top) << c.name << ", column " << i;
            EXPECT_EQ(frame.bottom - 2, inside.bottom) << c.name << ", column " << i;
            int right = layout.columnRight[i];
            // Moved: half a character inside the right line where the figures have that much
            // room, else a pixel clear of the left line, or of the right one where they have
            // no room at all.
            int room = inside.right - inside.left - 2;
            int expected = !(c.movedColumns & (1u << i)) ? units[i] * g.charWidth
                           : g.figuresWidth[i] + g.charWidth / 2 <= room + 1
                               ? inside.right - g.charWidth / 2
                           : g.figuresWidth[i] <= room ? inside.left + 1 + g.figuresWidth[i]
                                                       : inside.right - 1;
            EXPECT_EQ(expected, right) << c.name << ", column " << i;
            // Wherever the frame has the room, the figures lie inside it, a pixel clear of
            // its lines.
            if (g.figuresWidth[i] <= room) {
                EXPECT_TRUE(Inside(inside, right - g.figuresWidth[i] - 1, inside.top, right + 1,
                                   inside.top))
                    << c.name << ", column " << i << " right edge " << right;
            }
        }
        int pitch = layout.rowTop[1] - layout.rowTop[0];
        for (int row = 0; row < TableRowCount; row++) {
            if (!c.movedRows) {
                EXPECT_EQ((9 + row) * g.lineHeight, layout.rowTop[row]) << c.name << " row " << row;
            }
            EXPECT_EQ(layout.rowTop[0] + row * pitch, layout.rowTop[row])
                << c.name << ": rows evenly apart, row " << row;
            EXPECT_GE(layout.rowTop[row], layout.columnInside[0].top) << c.name << " row " << row;
        }
        bool roomForRows = TableRowCount * g.textHeight <=
                           layout.columnInside[0].bottom - layout.columnInside[0].top;
        EXPECT_EQ(roomForRows, pitch >= g.textHeight) << c.name << ": rows overlap";
        if (roomForRows) {
            EXPECT_LE(layout.rowTop[TableRowCount - 1] + g.textHeight,
                      layout.columnInside[0].bottom) << c.name << ": the last row is cut";
        }

        // The logo: right of the table's frame, whole in the client area where that has room.
        int logoRight = layout.logoX + g.logoWidth, logoBottom = layout.logoY + g.logoHeight;
        int room = g.client.right - g.tableFrame.right;
        if (room >= g.logoWidth) {
            EXPECT_TRUE(Inside(g.client, layout.logoX, layout.logoY, logoRight, logoBottom))
                << c.name << ": logo at " << layout.logoX << "," << layout.logoY;
        }
        EXPECT_GE(layout.logoX, g.tableFrame.right) << c.name;
        EXPECT_FALSE(Overlap(g.tableFrame, layout.logoX, layout.logoY, logoRight, logoBottom))
            << c.name;
        if (c.movedLogo) {
            int gap = room >= g.logoWidth + 2 * g.charWidth ? 2 * g.charWidth
                      : room >= g.logoWidth                 ? room - g.logoWidth
                                                            : 0;
            EXPECT_EQ(g.tableFrame.right + gap, layout.logoX) << c.name;
            EXPECT_EQ(layout.rowTop[0], layout.logoY) << c.name << ": level with the totals";
        } else {
            EXPECT_EQ(50 * g.charWidth, layout.logoX) << c.name;
            EXPECT_EQ(9 * g.lineHeight, layout.logoY) << c.name;
        }
    }
}

TEST(LayoutWindow, FiguresStandAPixelClearOfTheirFramesLines)
{
    // The byte column under Windows' system font at 96 DPI: its frame's inside runs from 106
    // to just before 202, its usual right edge is 196.
    struct Case {
        int figuresWidth;
        int right;
        bool moved;
    } cases[] = {
        {88, 196, false},  // eleven figures of 8 pixels: two pixels clear of the left line
        {89, 196, false},  // one pixel clear
        {90, 199, true},   // touching it at the usual edge: half a character inside the right
        {92, 199, true},   // one pixel clear from there
        {93, 200, true},   // further right, so as to keep one pixel clear on the left
        {94, 201, true},   // all the room there is: a pixel clear of either line
        {95, 201, true},   // wider than the room: clear of the right line; never cut
        {120, 201, true},
    };
    for (const Case &c : cases) {
        WindowGeometry g = Measured(8, 16, 7, 16, 8, 11, 5, 4);
        g.figuresWidth[1] = c.figuresWidth;
        EXPECT_EQ(94, FiguresRoom(&g, 1));
        WindowLayout layout;
        LayoutWindow(&g, &layout);
        EXPECT_EQ(c.right, layout.columnRight[1]) << c.figuresWidth << " pixels wide";
        EXPECT_EQ(c.moved, (layout.movedColumns & 2u) != 0) << c.figuresWidth << " pixels wide";
    }
}

TEST(LayoutWindow, RowsSpreadEvenlyBetweenCaptionAndBottomLine)
{
    // 144 DPI with the bitmap font: the frames' inside runs from 186 + 16 to 444 - 2.
    WindowGeometry g = Measured(12, 24, 7, 16, 8, 11, 5, 4);
    WindowLayout layout;
    LayoutWindow(&g, &layout);
    std::vector<int> rows(layout.rowTop, layout.rowTop + TableRowCount);
    // 240 pixels in nine shares of 26, each text of 16 in the middle of its share.
    EXPECT_EQ(std::vector<int>({207, 233, 259, 285, 311, 337, 363, 389, 415}), rows);
}

TEST(LayoutWindow, ALogoTooWideForTheRoomStaysRightOfTheFrame)
{
    struct Case {
        int logoWidth;
        int logoX; // the table's frame ends at 378, the client area at 580
    } cases[] = {
        {157, 392}, // two characters after the frame
        {200, 380}, // against the client area's right edge
        {202, 378}, // exactly the room there is
        {203, 378}, // wider than the room: against the frame, cut at the right
        {400, 378},
    };
    for (const Case &c : cases) {
        WindowGeometry g = Measured(9, 16, 7, 16, 9, 11, 5, 4);
        g.logoWidth = c.logoWidth;
        WindowLayout layout;
        LayoutWindow(&g, &layout);
        EXPECT_EQ(c.logoX, layout.logoX) << "logo " << c.logoWidth << " wide";
        EXPECT_EQ(1, layout.movedLogo);
    }
}

TEST(LayoutWindow, ColumnIndexOfEachColumn)
{
    EXPECT_EQ(0, TableColumnIndex(ClusterSizeColumn));
    EXPECT_EQ(1, TableColumnIndex(BytesColumn));
    EXPECT_EQ(2, TableColumnIndex(MegabytesColumn));
    EXPECT_EQ(3, TableColumnIndex(PercentColumn));
    EXPECT_EQ(-1, TableColumnIndex(0));
    EXPECT_EQ(-1, TableColumnIndex(50));
}

} // namespace
