// Drawing the results table into the main window, and where it and the logo go.
#ifndef VORKANTH_DISPLAY_DRAW_RESULTS_H
#define VORKANTH_DISPLAY_DRAW_RESULTS_H

#ifdef _WIN32

#include <windows.h>

#include "display/window_layout.h"

// Reads what the layout rests on from the window as it stands: its client area, the frames
// (its group boxes in template order: the second holds the table, the last four its columns),
// the widths of the table's texts of the last survey in the window's font, the thickness of a
// frame's lines and the logo's size (none for a null logo). A window without those frames is
// taken as one frame for every column: the texts then stand at their multiples of charWidth
// and lineHeight. Then computes the layout.
void MeasureWindowLayout(HWND window, int charWidth, int lineHeight, HBITMAP logo,
                         WindowLayout *layout);

// Draws the table of the last survey into window through a device context of its own, so
// every paint draws the whole table; erases nothing. Each text stands right-aligned at its
// column's edge and on its row as layout gives them, on the face colour; its leading blanks
// stop at its frame's line, the figures never do.
void DrawResults(HWND window, const WindowLayout *layout);

#endif

#endif
