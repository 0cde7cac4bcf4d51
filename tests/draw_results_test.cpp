// DrawResults in a real window under Wine: each cell's text, blanks included, lands right-aligned
// at its column and on its row, filled with the face colour, and nothing else is drawn; in a
// window with frames too small or too large for the usual places, inside the frames, the
// figures a pixel clear of their lines, in a narrower font where the window's has no room.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "display/draw_results.h"
#include "display/layout_results.h"
#include "survey/folder_survey.h"
#include "tests/window_snapshot.h"

namespace {

const COLORREF White = RGB(255, 255, 255);

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// A visible window with a white background, standing in for the main window.
class DrawResultsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = PlainWindowProc;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
        windowClass.lpszClassName = "DrawResultsTest";
        RegisterClassA(&windowClass);
        MainWindow = CreateWindowExA(0, "DrawResultsTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 640,
                                     480, NULL, NULL, GetModuleHandleA(NULL), NULL);
        ASSERT_NE((HWND)NULL, MainWindow);
        UpdateWindow(MainWindow);
        Pump();

        HDC dc = GetDC(MainWindow);
        TEXTMETRICA metrics;
        GetTextMetricsA(dc, &metrics);
        ReleaseDC(MainWindow, dc);
        CharWidth = metrics.tmAveCharWidth;
        LineHeight = metrics.tmHeight + metrics.tmExternalLeading;
        textHeight = metrics.tmHeight;
    }

    void TearDown() override
    {
        DestroyWindow(MainWindow);
        MainWindow = NULL;
    }

    static void Pump()
    {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }

    int textHeight = 0;
};

struct Box {
    int left, top, right, bottom;
    std::string text;
};

TEST_F(DrawResultsWindow, CellsLandRightAlignedAtTheirColumnsAndRows)
{
    struct Case {
        AllocationTotalsRecord totals;
        uint32_t volume;
    } cases[] = {
        {{0, {0, 0, 0, 0, 0, 0, 0, 0}}, 0},
        {{1000, {1024, 1024, 2048, 4096, 8192, 16384, 32768, 65536}}, 2048},
        {{1, {512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}}, 512},
    };
    for (const Case &c : cases) {
        // A clean white window, then the table.
        InvalidateRect(MainWindow, NULL, TRUE);
        UpdateWindow(MainWindow);
        Pump();
        AllocationTotals = c.totals;
        VolumeClusterSize = c.volume;
        // A window without frames: every text at its multiples of the layout units.
        WindowLayout layout;
        MeasureWindowLayout(MainWindow, CharWidth, LineHeight, NULL, &layout);
        EXPECT_EQ(0u, layout.movedColumns);
        EXPECT_EQ(0, layout.movedRows);
        DrawResults(MainWindow, &layout);

        ResultCell cells[MaxResultCells];
        int count = LayoutResults(&c.totals, ClusterSizeTable, c.volume, cells);
        Snapshot shot(MainWindow);
        HDC dc = GetDC(MainWindow);
        COLORREF face = GetSysColor(COLOR_BTNFACE);
        long cellArea = 0;
        std::vector<Box> boxes;
        for (int i = 0; i < count; i++) {
            SIZE extent;
            GetTextExtentPoint32A(dc, cells[i].text, cells[i].length, &extent);
            boxes.push_back({cells[i].column * CharWidth - extent.cx, cells[i].row * LineHeight,
                             cells[i].column * CharWidth,
                             cells[i].row * LineHeight + textHeight, cells[i].text});
        }
        // A figure wider than its column's room (a percentage of 7 digits) reaches its left
        // neighbour: the pixel beside a cell is white unless it belongs to another cell.
        auto inAnotherCell = [&](const Box &self, int x, int y) {
            for (const Box &other : boxes)
                if (&other != &self && x >= other.left && x < other.right && y >= other.top &&
                    y < other.bottom)
                    return true;
            return false;
        };
        for (const Box &box : boxes) {
            cellArea += (long)(box.right - box.left) * (box.bottom - box.top);
            int faceCount = 0, inkCount = 0, whiteCount = 0;
            for (int y = box.top; y < box.bottom; y++)
                for (int x = box.left; x < box.right; x++) {
                    COLORREF pixel = shot.At(x, y);
                    if (pixel == White)
                        whiteCount++;
                    else if (pixel == face)
                        faceCount++;
                    else
                        inkCount++;
                }
            EXPECT_EQ(0, whiteCount) << "'" << box.text << "' at " << box.left << "," << box.top;
            EXPECT_GT(inkCount, 0) << "'" << box.text << "' drew no text";
            EXPECT_GT(faceCount, 0) << "'" << box.text << "' has no face-colour background";
            int middle = box.top + textHeight / 2;
            if (!inAnotherCell(box, box.right, middle)) {
                EXPECT_EQ(White, shot.At(box.right, middle))
                    << "'" << box.text << "' reaches past its column";
            }
            if (!inAnotherCell(box, box.left - 1, middle)) {
                EXPECT_EQ(White, shot.At(box.left - 1, middle))
                    << "'" << box.text << "' starts left of its blanks";
            }
        }

        // Nothing is drawn outside the cells.
        long drawn = 0;
        for (int y = 0; y < shot.height; y++)
            for (int x = 0; x < shot.width; x++)
                if (shot.At(x, y) != White)
                    drawn++;
        EXPECT_EQ(cellArea, drawn) << count << " cells";
        ReleaseDC(MainWindow, dc);
    }
}

// The frames of the main window at 120 DPI with Windows' bitmap system font, in pixels: the
// frames grow with the DPI, the font does not, so the usual places fall above the frames and
// left of their lines. Direktorie, Platten-Belegung, then the four column frames. Then the
// same with the byte column's frame narrowed from the left, to 36 pixels left of its usual
// edge: a short figure fits there, its blanks (nine of 4 pixels) reach over the line. Then
// the frames at 96 DPI, where the usual places lie inside them.
const RECT ScaledFrames[3][6] = {
    {{10, 50, 635, 115}, {10, 135, 420, 380}, {20, 155, 120, 370}, {130, 155, 255, 370},
     {265, 155, 345, 370}, {355, 155, 410, 370}},
    {{10, 50, 635, 115}, {10, 135, 420, 380}, {20, 155, 120, 370}, {160, 155, 255, 370},
     {265, 155, 345, 370}, {355, 155, 410, 370}},
    {{8, 40, 508, 92}, {8, 108, 336, 304}, {16, 124, 96, 296}, {104, 124, 204, 296},
     {212, 124, 276, 296}, {284, 124, 328, 296}},
};

TEST_F(DrawResultsWindow, TextsStayBetweenTheLinesOfFramesTheyDoNotFitUsually)
{
    const AllocationTotalsRecord zero = {0, {0, 0, 0, 0, 0, 0, 0, 0}};
    // Eleven-digit byte totals, and four-digit percentages.
    const AllocationTotalsRecord large = {
        99999012345.0L,
        {99999012864.0L, 99999013888.0L, 99999014912.0L, 99999019008.0L, 99999023104.0L,
         99999023104.0L, 99999055872.0L, 99999088640.0L}};
    const AllocationTotalsRecord small = {
        14200, {15872, 17408, 20480, 28672, 49152, 98304, 196608, 393216}};
    // Twelve-digit byte totals; one byte, percentages of up to seven digits.
    const AllocationTotalsRecord huge = {
        214748364800.0L,
        {214748364800.0L, 214748364800.0L, 214748364800.0L, 214748364800.0L,
         214748364800.0L, 214748364800.0L, 214748364800.0L, 214748364800.0L}};
    const AllocationTotalsRecord oneByte = {
        1, {512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}};
    struct Case {
        int frames;
        AllocationTotalsRecord totals;
        unsigned movedColumns;
        int movedRows;
        unsigned narrowedColumns; // drawn in a narrower font: no room in the window's
    } cases[] = {
        // At 120 DPI the byte column fits where it usually stands with short figures, the
        // rows never.
        {0, zero, 0xC, 1, 0},
        {0, large, 0xE, 1, 0},
        {0, small, 0xC, 1, 0},
        {0, oneByte, 0xC, 1, 0x8},
        {1, zero, 0xC, 1, 0},
        {1, small, 0xE, 1, 0},
        // At 96 DPI eleven figures fit into the byte column, twelve do not, nor does a
        // percentage of seven into the per-cent column; narrower, they stand at their places.
        {2, large, 0, 0, 0},
        {2, huge, 0, 0, 0x2},
        {2, oneByte, 0, 0, 0x8},
    };
    std::vector<HWND> frames;
    for (const Case &c : cases) {
        for (HWND frame : frames)
            DestroyWindow(frame);
        frames.clear();
        for (const RECT &r : ScaledFrames[c.frames])
            frames.push_back(CreateWindowExA(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_GROUPBOX,
                                             r.left, r.top, r.right - r.left, r.bottom - r.top,
                                             MainWindow, NULL, NULL, NULL));
        InvalidateRect(MainWindow, NULL, TRUE);
        UpdateWindow(MainWindow);
        Pump();
        AllocationTotals = c.totals;
        VolumeClusterSize = 4096;
        WindowLayout layout;
        MeasureWindowLayout(MainWindow, CharWidth, LineHeight, NULL, &layout);
        EXPECT_EQ(c.movedColumns, layout.movedColumns) << "case " << &c - cases;
        EXPECT_EQ(c.movedRows, layout.movedRows) << "case " << &c - cases;
        HDC dc = GetDC(MainWindow);
        TEXTMETRICA window;
        GetTextMetricsA(dc, &window);
        HFONT fonts[TableColumnCount] = {}; // each column's, null for the window's font
        for (int i = 0; i < TableColumnCount; i++) {
            const RECT &frame = ScaledFrames[c.frames][2 + i];
            EXPECT_GT(layout.columnInside[i].left, frame.left) << "column " << i;
            EXPECT_LT(layout.columnInside[i].right, frame.right) << "column " << i;
            EXPECT_EQ((c.narrowedColumns >> i) & 1u, layout.narrowerFontWidth[i] > 0 ? 1u : 0u)
                << "case " << &c - cases << ", column " << i;
            if (layout.narrowerFontWidth[i] > 0)
                fonts[i] = CreateNarrowerFont(dc, layout.narrowerFontWidth[i]);
        }
        for (int i = 0; i < TableColumnCount; i++) {
            if (fonts[i] == NULL)
                continue;
            // The same family (FF_SWISS, ...), narrower, and an outline font: a bitmap one
            // narrowed loses whole pixel columns of its figures.
            HGDIOBJ windowFont = SelectObject(dc, fonts[i]);
            TEXTMETRICA narrower;
            GetTextMetricsA(dc, &narrower);
            SelectObject(dc, windowFont);
            EXPECT_EQ(window.tmPitchAndFamily & 0xF0, narrower.tmPitchAndFamily & 0xF0)
                << "column " << i;
            EXPECT_NE(0, narrower.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE))
                << "column " << i;
            EXPECT_LT(narrower.tmAveCharWidth, CharWidth) << "column " << i;
        }

        Snapshot before(MainWindow);
        DrawResults(MainWindow, &layout);
        Snapshot after(MainWindow);

        // Every pixel drawn lies between the lines of a column frame, below its caption; the
        // figures' ink a pixel clear of the lines.
        int astray = 0, touching = 0;
        std::string first, firstTouching;
        for (int y = 0; y < after.height; y++)
            for (int x = 0; x < after.width; x++) {
                if (before.At(x, y) == after.At(x, y))
                    continue;
                bool inside = false, clear = false;
                for (const PixelRect &room : layout.columnInside) {
                    bool between = y >= room.top && y < room.bottom;
                    inside |= between && x >= room.left && x < room.right;
                    clear |= between && x >= room.left + 1 && x < room.right - 1;
                }
                if (!inside && astray++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y);
                bool ink = after.At(x, y) != GetSysColor(COLOR_BTNFACE);
                if (inside && ink && !clear && touching++ == 0)
                    firstTouching = std::to_string(x) + "," + std::to_string(y);
            }
        EXPECT_EQ(0, astray) << "case " << &c - cases
                             << ": pixels drawn on or beyond a frame's lines, the first at "
                             << first;
        EXPECT_EQ(0, touching) << "case " << &c - cases
                               << ": figures touching a frame's line, the first pixel at "
                               << firstTouching;

        // Every text whole: its figures, right-aligned at its column's edge, with ink, on its
        // row, and the pixel right of them the window's own.
        ResultCell cells[MaxResultCells];
        int count = LayoutResults(&c.totals, ClusterSizeTable, 4096, cells);
        HGDIOBJ windowFont = GetCurrentObject(dc, OBJ_FONT);
        for (int i = 0; i < count; i++) {
            int column = TableColumnIndex(cells[i].column);
            int x = layout.columnRight[column], y = layout.rowTop[cells[i].row - 9];
            const char *figures = cells[i].text;
            while (*figures == ' ')
                figures++;
            SIZE extent;
            SelectObject(dc, fonts[column] != NULL ? (HGDIOBJ)fonts[column] : windowFont);
            GetTextExtentPoint32A(dc, figures, (int)strlen(figures), &extent);
            int ink = 0;
            for (int py = y; py < y + extent.cy; py++)
                for (int px = x - extent.cx; px < x; px++)
                    ink += after.At(px, py) != GetSysColor(COLOR_BTNFACE);
            EXPECT_GT(ink, 0) << "'" << cells[i].text << "' at " << x << "," << y;
            EXPECT_GE(x - extent.cx, layout.columnInside[column].left + 1) << cells[i].text;
            EXPECT_LE(x, layout.columnInside[column].right - 1) << cells[i].text;
            EXPECT_LE(y + extent.cy, layout.columnInside[column].bottom) << cells[i].text;
            EXPECT_EQ(before.At(x, y + extent.cy / 2), after.At(x, y + extent.cy / 2))
                << "'" << cells[i].text << "' reaches past its column's edge";
        }
        SelectObject(dc, windowFont);
        for (HFONT font : fonts)
            if (font != NULL)
                DeleteObject(font);
        ReleaseDC(MainWindow, dc);
    }
}

} // namespace
