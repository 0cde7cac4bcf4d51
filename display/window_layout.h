// Where the main window's figures and logo stand, in pixels of its client area: at the
// multiples of the layout units wherever those fit inside the frames, by the frames otherwise.
#ifndef VORKANTH_DISPLAY_WINDOW_LAYOUT_H
#define VORKANTH_DISPLAY_WINDOW_LAYOUT_H

#include "display/layout_results.h"

// The table's columns (cluster size, bytes, megabytes, per cent) and rows (the totals, then
// one per cluster size of the window).
enum { TableColumnCount = 4, TableRowCount = 1 + ClusterSizeCount };

// How far figures keep from a frame's side lines, in pixels at least: a figure that touches a
// line reads as part of it.
enum { FrameClearance = 1 };

// A rectangle in pixels of the client area; right and bottom lie just outside it.
typedef struct {
    int left, top, right, bottom;
} PixelRect;

// What the layout is computed from, all in pixels.
typedef struct {
    int charWidth, lineHeight;  // layout units of the window's font
    int textHeight;             // height of a drawn text
    int captionHeight;          // height of a frame's caption, which stands on its top line
    int edgeWidth, edgeHeight;  // thickness of a frame's lines
    PixelRect client;
    PixelRect tableFrame;                     // "Platten-Belegung", around the columns
    PixelRect columnFrames[TableColumnCount]; // each column's frame, its caption on top
    int figuresWidth[TableColumnCount];       // the widest text of each column, without the
                                              // leading blanks
    int narrowerFontWidth[TableColumnCount];  // the average character width of the narrower
                                              // font figuresWidth is measured in; 0: the
                                              // window's own font
    int logoWidth, logoHeight;                // 0 without a logo
} WindowGeometry;

typedef struct {
    int columnRight[TableColumnCount];        // x of the right edge of each column's texts
    PixelRect columnInside[TableColumnCount]; // between each frame's lines, below its caption
    int narrowerFontWidth[TableColumnCount];  // the font of each column's texts, as given
    int rowTop[TableRowCount];                // y of the top of each row's texts
    int logoX, logoY;                         // the logo's top-left corner
    unsigned movedColumns; // bit i: column i placed by its frame, its usual place would cross
    int movedRows;         // the rows spread over the frames, their usual places would cross
    int movedLogo;         // the logo placed by the table's frame
} WindowLayout;

// The position of a column among the table's columns, from its right edge in character
// widths (ClusterSizeColumn ...); -1 for any other.
int TableColumnIndex(int column);

// The width the figures of a column have between its frame's side lines, clear of both.
int FiguresRoom(const WindowGeometry *geometry, int column);

// Computes the layout. A column stands at its multiple of charWidth when its widest figures
// lie inside its frame from there, clear of its side lines, else right-aligned half a
// character inside the frame's right line, or further right as far as they need to keep
// clear of the left line; figures wider than their room stand clear of the right line. The
// rows stand at multiples of lineHeight when all of them lie between the captions and the
// bottom lines, else they are spread evenly over that height. The logo stands at its
// multiples when it lies right of the table's frame and inside the client area, else two
// characters right of that frame, level with the totals row.
void LayoutWindow(const WindowGeometry *geometry, WindowLayout *layout);

#endif
