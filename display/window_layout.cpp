#include "display/window_layout.h"

// Where the logo stands when it fits there: beside the table, level with its totals row.
enum { LogoColumn = 50, LogoRow = TotalsRow };

// The room between the logo and the table's frame when the logo is placed by the frame, in
// character widths: as much as the usual places leave under Windows' system font.
enum { LogoGap = 2 };

static const int ColumnUnits[TableColumnCount] = {ClusterSizeColumn, BytesColumn,
                                                  MegabytesColumn, PercentColumn};

int TableColumnIndex(int column)
{
    for (int i = 0; i < TableColumnCount; i++)
        if (ColumnUnits[i] == column)
            return i;
    return -1;
}

static PixelRect Inside(const WindowGeometry *g, PixelRect frame)
{
    // The caption stands on the top line, so a text may begin only below the caption.
    PixelRect inside = {frame.left + g->edgeWidth, frame.top + g->captionHeight,
                        frame.right - g->edgeWidth, frame.bottom - g->edgeHeight};
    return inside;
}

int FiguresRoom(const WindowGeometry *geometry, int column)
{
    PixelRect inside = Inside(geometry, geometry->columnFrames[column]);
    return inside.right - inside.left - 2 * FrameClearance;
}

static void PlaceColumns(const WindowGeometry *g, WindowLayout *layout)
{
    int margin = g->charWidth / 2 > FrameClearance ? g->charWidth / 2 : FrameClearance;
    for (int i = 0; i < TableColumnCount; i++) {
        PixelRect inside = Inside(g, g->columnFrames[i]);
        layout->columnInside[i] = inside;
        layout->narrowerFontWidth[i] = g->narrowerFontWidth[i];
        // Where the figures may stand: from first to just before last.
        int first = inside.left + FrameClearance, last = inside.right - FrameClearance;
        int width = g->figuresWidth[i];
        int usual = ColumnUnits[i] * g->charWidth;
        if (usual - width >= first && usual <= last) {
            layout->columnRight[i] = usual;
            continue;
        }
        int right = inside.right - margin;
        if (right - width < first)
            right = first + width;
        if (right > last)
            right = last; // wider than the room: the figures are never cut
        layout->columnRight[i] = right;
        layout->movedColumns |= 1u << i;
    }
}

static void PlaceRows(const WindowGeometry *g, WindowLayout *layout)
{
    // The room that every column frame has: all four stand side by side at the same height.
    int top = layout->columnInside[0].top, bottom = layout->columnInside[0].bottom;
    for (int i = 1; i < TableColumnCount; i++) {
        if (layout->columnInside[i].top > top)
            top = layout->columnInside[i].top;
        if (layout->columnInside[i].bottom < bottom)
            bottom = layout->columnInside[i].bottom;
    }
    int first = TotalsRow * g->lineHeight;
    int last = (TotalsRow + TableRowCount - 1) * g->lineHeight;
    if (first >= top && last + g->textHeight <= bottom) {
        for (int row = 0; row < TableRowCount; row++)
            layout->rowTop[row] = first + row * g->lineHeight;
        return;
    }
    // Each row in the middle of an equal share of the height; where the shares are smaller
    // than a text, the rows overlap, but each still begins inside.
    int pitch = (bottom - top) / TableRowCount;
    int offset = pitch > g->textHeight ? (pitch - g->textHeight) / 2 : 0;
    for (int row = 0; row < TableRowCount; row++)
        layout->rowTop[row] = top + offset + row * pitch;
    layout->movedRows = 1;
}

static void PlaceLogo(const WindowGeometry *g, WindowLayout *layout)
{
    int x = LogoColumn * g->charWidth, y = LogoRow * g->lineHeight;
    if (x >= g->tableFrame.right && x + g->logoWidth <= g->client.right &&
        y >= g->client.top && y + g->logoHeight <= g->client.bottom) {
        layout->logoX = x;
        layout->logoY = y;
        return;
    }
    x = g->tableFrame.right + LogoGap * g->charWidth;
    if (x + g->logoWidth > g->client.right)
        x = g->client.right - g->logoWidth > g->tableFrame.right ? g->client.right - g->logoWidth
                                                                 : g->tableFrame.right;
    y = layout->rowTop[0];
    if (y + g->logoHeight > g->client.bottom)
        y = g->client.bottom - g->logoHeight;
    layout->logoX = x;
    layout->logoY = y;
    layout->movedLogo = 1;
}

void LayoutWindow(const WindowGeometry *geometry, WindowLayout *layout)
{
    layout->movedColumns = 0;
    layout->movedRows = 0;
    layout->movedLogo = 0;
    PlaceColumns(geometry, layout);
    PlaceRows(geometry, layout);
    PlaceLogo(geometry, layout);
}
