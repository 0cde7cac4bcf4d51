// Drawing the results table into the main window, and where it and the logo go.
#ifndef VORKANTH_DISPLAY_DRAW_RESULTS_H
#define VORKANTH_DISPLAY_DRAW_RESULTS_H

#ifdef _WIN32

#include <windows.h>

#include "display/window_layout.h"

// Reads what the layout rests on from the window as it stands: its client area, the frames
// (its group boxes in template order: the second holds the table, the last four its columns),
// the widths of the table's texts of the last survey in the window's font, the thickness of a
// frame's lines and the logo's size (none for a null logo). A column whose widest figures have
// no room between its frame's lines in the window's font gets the widest narrower font of the
// same family in which they have. A window without those frames is taken as one frame for
// every column: the texts then stand at their multiples of charWidth and lineHeight. Then
// computes the layout.
void MeasureWindowLayout(HWND window, int charWidth, int lineHeight, HBITMAP logo,
                         WindowLayout *layout);

// The font selected into dc, a context of the window with nothing selected yet, asked for a
// smaller average character width: the font of a column whose figures have no room between
// its frame's lines in the window's font. Null when the platform gives a font of another
// family. The caller deletes it.
HFONT CreateNarrowerFont(HDC dc, int averageWidth);

// Draws the table of the last survey into window through a device context of its own, so
// every paint draws the whole table; erases nothing. Each text stands right-aligned at its
// column's edge and on its row, in its column's font, as layout gives them, on the face
// colour; its leading blanks stop at its frame's line, the figures keep clear of it.
void DrawResults(HWND window, const WindowLayout *layout);

#endif

#endif
