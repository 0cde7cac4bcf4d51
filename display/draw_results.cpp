#ifdef _WIN32

#include "display/draw_results.h"

#include "display/layout_results.h"
#include "survey/folder_survey.h"

void DrawResults(HWND window, int charWidth, int lineHeight)
{
    ResultCell cells[MaxResultCells];
    int count = LayoutResults(&AllocationTotals, ClusterSizeTable, VolumeClusterSize, cells);

    // The window's own context, not the paint's: it is not clipped to the update region.
    HDC dc = GetDC(window);
    // Each cell, leading blanks included, on the face colour the window background has.
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    for (int i = 0; i < count; i++)
        TextOutA(dc, cells[i].column * charWidth, cells[i].row * lineHeight, cells[i].text,
                 cells[i].length);
    ReleaseDC(window, dc);
}

#endif
