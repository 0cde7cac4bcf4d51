// DrawResults in a real window under Wine: each cell's text, blanks included, lands right-aligned
// at its column and on its row, filled with the face colour, and nothing else is drawn; in a
// window with frames too small or too large for the usual places, inside the frames.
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
// edge: a short figure fits there, its blanks (nine of 4 pixels) reach over the line.
const RECT ScaledFrames[2][6] = {
    {{10, 50, 635, 115}, {10, 135, 420, 380}, {20, 155, 120, 370}, {130, 155, 255, 370},
     {265, 155, 345, 370}, {355, 155, 410, 370}},
    {{10, 50, 635, 115}, {10, 135, 420, 380}, {20, 155, 120, 370}, {160, 155, 255, 370},
     {265, 155, 345, 370}, {355, 155, 410, 370}},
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
    struct Case {
        int frames;
        AllocationTotalsRecord totals;
        unsigned movedColumns;
    } cases[] = {
        // The byte column fits where it usually stands with short figures, the rows never.
        {0, zero, 0xC},
        {0, large, 0xE},
        {0, small, 0xC},
        {1, zero, 0xC},
        {1, small, 0xE},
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
        EXPECT_EQ(1, layout.movedRows);
        for (int i = 0; i < TableColumnCount; i++) {
            const RECT &frame = ScaledFrames[c.frames][2 + i];
            EXPECT_GT(layout.columnInside[i].left, frame.left) << "column " << i;
            EXPECT_LT(layout.columnInside[i].right, frame.right) << "column " << i;
        }

        Snapshot before(MainWindow);
        DrawResults(MainWindow, &layout);
        Snapshot after(MainWindow);

        // Every pixel drawn lies between the lines of a column frame, below its caption.
        int astray = 0;
        std::string first;
        for (int y = 0; y < after.height; y++)
            for (int x = 0; x < after.width; x++) {
                if (before.At(x, y) == after.At(x, y))
                    continue;
                bool inside = false;
                for (const PixelRect &room : layout.columnInside)
                    inside |= x >= room.left && x < room.right && y >= room.top &&
                              y < room.bottom;
                if (!inside && astray++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y);
            }
        EXPECT_EQ(0, astray) << "case " << &c - cases
                             << ": pixels drawn on or beyond a frame's lines, the first at "
                             << first;

        // Every text whole: its figures, right-aligned at its column's edge, with ink, on its
        // row, and the pixel right of them the window's own.
        ResultCell cells[MaxResultCells];
        int count = LayoutResults(&c.totals, ClusterSizeTable, 4096, cells);
        HDC dc = GetDC(MainWindow);
        for (int i = 0; i < count; i++) {
            int column = TableColumnIndex(cells[i].column);
            int x = layout.columnRight[column], y = layout.rowTop[cells[i].row - 9];
            const char *figures = cells[i].text;
            while (*figures == ' ')
                figures++;
            SIZE extent;
            GetTextExtentPoint32A(dc, figures, (int)strlen(figures), &extent);
            int ink = 0;
            for (int py = y; py < y + extent.cy; py++)
                for (int px = x - extent.cx; px < x; px++)
                    ink += after.At(px, py) != GetSysColor(COLOR_BTNFACE);
            EXPECT_GT(ink, 0) << "'" << cells[i].text << "' at " << x << "," << y;
            EXPECT_GE(x - extent.cx, layout.columnInside[column].left) << cells[i].text;
            EXPECT_LE(y + extent.cy, layout.columnInside[column].bottom) << cells[i].text;
            EXPECT_EQ(before.At(x, y + extent.cy / 2), after.At(x, y + extent.cy / 2))
                << "'" << cells[i].text << "' reaches past its column's edge";
        }
        ReleaseDC(MainWindow, dc);
    }
}

} // namespace
