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

// The widest figures of a column's cells in the font selected into dc.
static int WidestFigures(HDC dc, const ResultCell *cells, int count, int column)
{
    int widest = 0;
    for (int i = 0; i < count; i++) {
        if (TableColumnIndex(cells[i].column) != column)
            continue;
        const char *figures = Figures(&cells[i]);
        SIZE extent = {0, 0};
        GetTextExtentPoint32A(dc, figures, (int)strlen(figures), &extent);
        if (extent.cx > widest)
            widest = extent.cx;
    }
    return widest;
}

// Asked for as an outline font: a bitmap font, as Windows' system font is, has no narrower
// size. For a window font that is a bitmap one, the face is left to the platform, of the same
// family and weight: narrowing a bitmap face (as Wine would) drops whole pixel columns of its
// figures and leaves them hard to read.
HFONT CreateNarrowerFont(HDC dc, int averageWidth)
{
    LOGFONTA wanted;
    GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof wanted, &wanted);
    TEXTMETRICA window, narrower;
    GetTextMetricsA(dc, &window);
    if ((window.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE)) == 0) {
        wanted.lfFaceName[0] = '\0';
        wanted.lfPitchAndFamily = (BYTE)((window.tmPitchAndFamily & 0xF0) | VARIABLE_PITCH);
        wanted.lfWeight = window.tmWeight;
        wanted.lfHeight = window.tmHeight - window.tmInternalLeading > 0
                              ? -(window.tmHeight - window.tmInternalLeading)
                              : wanted.lfHeight;
    }
    wanted.lfWidth = averageWidth;
    wanted.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    HFONT font = CreateFontIndirectA(&wanted);
    if (font == NULL)
        return NULL;
    HGDIOBJ previous = SelectObject(dc, font);
    GetTextMetricsA(dc, &narrower);
    SelectObject(dc, previous);
    // The family in the high nibble: FF_SWISS, FF_ROMAN, ...
    if ((narrower.tmPitchAndFamily & 0xF0) == (window.tmPitchAndFamily & 0xF0))
        return font;
    DeleteObject(font);
    return NULL;
}

// For a column whose figures have no room in the window's font: the average width of the
// widest narrower font in which its widest figures fit into room, and their width there; 0
// when no font of the family lets them fit.
static int ChooseNarrowerFont(HDC dc, const ResultCell *cells, int count, int column, int room,
                              int *figuresWidth)
{
    LOGFONTA asked;
    GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof asked, &asked);
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    int start = asked.lfWidth > 0 ? asked.lfWidth : metrics.tmAveCharWidth;
    for (int width = start - 1; width >= 1; width--) {
        HFONT font = CreateNarrowerFont(dc, width);
        if (font == NULL)
            continue;
        HGDIOBJ previous = SelectObject(dc, font);
        int widest = WidestFigures(dc, cells, count, column);
        SelectObject(dc, previous);
        DeleteObject(font);
        if (widest <= room) {
            *figuresWidth = widest;
            return width;
        }
    }
    return 0;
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
    for (int i = 0; i < TableColumnCount; i++) {
        geometry.figuresWidth[i] = WidestFigures(dc, cells, count, i);
        int room = FiguresRoom(&geometry, i);
        if (geometry.figuresWidth[i] > room)
            geometry.narrowerFontWidth[i] =
                ChooseNarrowerFont(dc, cells, count, i, room, &geometry.figuresWidth[i]);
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
    HGDIOBJ windowFont = GetCurrentObject(dc, OBJ_FONT);
    HFONT fonts[TableColumnCount]; // null: the window's font
    for (int i = 0; i < TableColumnCount; i++)
        fonts[i] = layout->narrowerFontWidth[i] > 0
                       ? CreateNarrowerFont(dc, layout->narrowerFontWidth[i])
                       : NULL;
    // Each cell, leading blanks included, on the face colour the window background has.
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    for (int i = 0; i < count; i++) {
        int column = TableColumnIndex(cells[i].column);
        int row = cells[i].row - TotalsRow;
        if (column < 0 || row < 0 || row >= TableRowCount)
            continue;
        SelectObject(dc, fonts[column] != NULL ? (HGDIOBJ)fonts[column] : windowFont);
        int x = layout->columnRight[column], y = layout->rowTop[row];
        SIZE whole, figures;
        GetTextExtentPoint32A(dc, cells[i].text, cells[i].length, &whole);
        const char *digits = Figures(&cells[i]);
        GetTextExtentPoint32A(dc, digits, (int)strlen(digits), &figures);
        // The blanks stop at the frame's left line; the figures are never cut (they reach
        // over it only where no font of the family fits between the lines).
        int left = x - whole.cx;
        int inside = layout->columnInside[column].left;
        if (left < inside)
            left = inside < x - figures.cx ? inside : x - figures.cx;
        RECT room = {left, y, x, y + whole.cy};
        ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &room, cells[i].text,
                    (UINT)cells[i].length, NULL);
    }
    SelectObject(dc, windowFont);
    for (int i = 0; i < TableColumnCount; i++)
        if (fonts[i] != NULL)
            DeleteObject(fonts[i]);
    ReleaseDC(window, dc);
}

#endif
