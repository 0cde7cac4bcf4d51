// The logo beside the results table, drawn on the window's own background colour.
#ifndef VORKANTH_DISPLAY_LOGO_H
#define VORKANTH_DISPLAY_LOGO_H

#ifdef _WIN32

#include <stdint.h>
#include <windows.h>

// Draws bitmap into dc with its top-left corner at (x, y), at the bitmap's own size. Unless the
// button-face colour is the classic grey 0xC0C0C0, first gives every pixel of the colour at
// (2, 2) the button-face colour, in the bitmap itself: the next call starts from there.
// A null bitmap draws nothing. No result: a failing platform call only loses this drawing.
void DrawLogo(HDC dc, int16_t x, int16_t y, HBITMAP bitmap);

#endif

#endif
