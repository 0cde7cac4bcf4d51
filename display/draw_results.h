// Drawing the results table into the main window.
#ifndef VORKANTH_DISPLAY_DRAW_RESULTS_H
#define VORKANTH_DISPLAY_DRAW_RESULTS_H

#ifdef _WIN32

#include <windows.h>

// Draws the table of the last survey into window through a device context of its own, so
// every paint draws the whole table; erases nothing. Cells stand at multiples of charWidth and
// lineHeight, the layout units of the window's font.
void DrawResults(HWND window, int charWidth, int lineHeight);

#endif

#endif
