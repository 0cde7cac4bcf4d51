// DrawResults in a real window under Wine: each cell's text, blanks included, lands right-aligned
// at its column and on its row, filled with the face colour, and nothing else is drawn.
#include <gtest/gtest.h>

#include <windows.h>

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
        DrawResults(MainWindow, CharWidth, LineHeight);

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

} // namespace
