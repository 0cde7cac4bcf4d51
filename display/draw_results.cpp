#ifdef _WIN32

#include "display/draw_results.h"

#include <string.h>

#include "display/layout_results.h"
#include "survey/folder_survey.h"

// The frames of the main window: "Direktorie", "Platten-Belegung" and the four column frames.
enum { FrameCount = 2 + TableColumnCount, TableFrame = 1, FirstColumnFrame = 2 };

// The figures of a cell: its text without the leading blanks.
static const char *Figures(const ResultCell *cell)
{
    const char *text = cell->text;
    while (*text == ' ')
        text++;
    return text;
}

// The group boxes of window in template order, in client coordinates; returns how many.
static int FindFrames(HWND window, PixelRect *frames, int size)
{
    int count = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child != NULL && count < size;
         child = GetWindow(child, GW_HWNDNEXT)) {
        char name[16];
        GetClassNameA(child, name, sizeof name);
        if (lstrcmpiA(name, "Button") != 0 ||
            (GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK) != BS_GROUPBOX)
            continue;
        RECT rect;
        GetWindowRect(child, &rect);
        MapWindowPoints(NULL, window, (POINT *)&rect, 2);
        PixelRect frame = {rect.left, rect.top, rect.right, rect.bottom};
        frames[count++] = frame;
    }
    return count;
}

void MeasureWindowLayout(HWND window, int charWidth, int lineHeight, HBITMAP logo,
                         WindowLayout *layout)
{
    WindowGeometry geometry;
    memset(&geometry, 0, sizeof geometry);
    geometry.charWidth = charWidth;
    geometry.lineHeight = lineHeight;
    geometry.edgeWidth = GetSystemMetrics(SM_CXEDGE);
    geometry.edgeHeight = GetSystemMetrics(SM_CYEDGE);
    RECT client;
    GetClientRect(window, &client);
    PixelRect whole = {client.left, client.top, client.right, client.bottom};
    geometry.client = whole;

    HDC dc = GetDC(window);
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    geometry.textHeight = metrics.tmHeight;

    PixelRect frames[FrameCount];
    if (FindFrames(window, frames, FrameCount) == FrameCount) {
        // The frames' captions are in the window's font, as the table is.
        geometry.captionHeight = metrics.tmHeight;
        geometry.tableFrame = frames[TableFrame];
        for (int i = 0; i < TableColumnCount; i++)
            geometry.columnFrames[i] = frames[FirstColumnFrame + i];
    } else {
        // No frames to keep the texts in: the whole client area, with no lines and no caption.
        geometry.tableFrame = whole;
        geometry.tableFrame.right = whole.left;
        for (int i = 0; i < TableColumnCount; i++)
            geometry.columnFrames[i] = whole;
        geometry.edgeWidth = geometry.edgeHeight = 0;
    }

    ResultCell cells[MaxResultCells];
    int count = LayoutResults(&AllocationTotals, ClusterSizeTable, VolumeClusterSize, cells);
    for (int i = 0; i < count; i++) {
        int column = TableColumnIndex(cells[i].column);
        const char *figures = Figures(&cells[i]);
        SIZE extent = {0, 0};
        GetTextExtentPoint32A(dc, figures, (int)strlen(figures), &extent);
        if (column >= 0 && extent.cx > geometry.figuresWidth[column])
            geometry.figuresWidth[column] = extent.cx;
    }
    ReleaseDC(window, dc);

    BITMAP size;
    memset(&size, 0, sizeof size);
    if (logo != NULL)
        GetObjectA(logo, sizeof size, &size);
    geometry.logoWidth = size.bmWidth;
    geometry.logoHeight = size.bmHeight;

    LayoutWindow(&geometry, layout);
}

void DrawResults(HWND window, const WindowLayout *layout)
{
    ResultCell cells[MaxResultCells];
    int count = LayoutResults(&AllocationTotals, ClusterSizeTable, VolumeClusterSize, cells);

    // The window's own context, not the paint's: it is not clipped to the update region.
    HDC dc = GetDC(window);
    // Each cell, leading blanks included, on the face colour the window background has.
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    for (int i = 0; i < count; i++) {
        int column = TableColumnIndex(cells[i].column);
        int row = cells[i].row - TotalsRow;
        if (column < 0 || row < 0 || row >= TableRowCount)
            continue;
        int x = layout->columnRight[column], y = layout->rowTop[row];
        SIZE whole, figures;
        GetTextExtentPoint32A(dc, cells[i].text, cells[i].length, &whole);
        const char *digits = Figures(&cells[i]);
        GetTextExtentPoint32A(dc, digits, (int)strlen(digits), &figures);
        // The blanks may reach over the frame's left line; the figures are never cut.
        int left = x - whole.cx;
        int inside = layout->columnInside[column].left;
        if (left < inside)
            left = inside < x - figures.cx ? inside : x - figures.cx;
        RECT room = {left, y, x, y + whole.cy};
        ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &room, cells[i].text,
                    (UINT)cells[i].length, NULL);
    }
    ReleaseDC(window, dc);
}

#endif
