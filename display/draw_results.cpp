#ifdef _WIN32

#include "display/draw_results.h"

#include <windows.h>

#include "app/main_window.h"
#include "display/layout_results.h"
#include "survey/folder_survey.h"

void DrawResults(void)
{
    ResultCell cells[MaxResultCells];
    int count = LayoutResults(&AllocationTotals, ClusterSizeTable, VolumeClusterSize, cells);

    // The window's own context, not the paint's: it is not clipped to the update region.
    HDC dc = GetDC(MainWindow);
    // Each cell, leading blanks included, on the face colour the window background has.
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    for (int i = 0; i < count; i++)
        TextOutA(dc, cells[i].column * CharWidth, cells[i].row * LineHeight, cells[i].text,
                 cells[i].length);
    ReleaseDC(MainWindow, dc);
}

#endif
