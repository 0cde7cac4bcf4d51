#include "display/logo.h"

#ifdef _WIN32

// The button face of the standard colour scheme: the logo's own background is drawn for it.
static const COLORREF ClassicGrey = 0xC0C0C0;

void DrawLogo(HDC dc, int16_t x, int16_t y, HBITMAP bitmap)
{
    // Without a bitmap there is no size to scan or copy; the rest of the paint goes on.
    if (bitmap == NULL)
        return;

    HDC memory = CreateCompatibleDC(dc);
    // The previous selection is the context's stock bitmap, which DeleteDC takes care of.
    SelectObject(memory, bitmap);
    // Zeroed so that a handle that is no bitmap gives nothing to scan or copy.
    BITMAP record = {};
    GetObjectA(bitmap, sizeof(BITMAP), &record);

    if (GetSysColor(COLOR_BTNFACE) != ClassicGrey) {
        // The background is whatever colour (2, 2) has now, possibly an earlier face colour,
        // so a change of scheme carries over. Too small a bitmap gives CLR_INVALID, which
        // no pixel has.
        COLORREF key = GetPixel(memory, 2, 2);
        COLORREF face = GetSysColor(COLOR_BTNFACE);
        for (int32_t column = 0; column < record.bmWidth; column++)
            for (int32_t row = 0; row < record.bmHeight; row++)
                if (GetPixel(memory, column, row) == key)
                    SetPixel(memory, column, row, face);
    }

    BitBlt(dc, x, y, record.bmWidth, record.bmHeight, memory, 0, 0, SRCCOPY);
    DeleteDC(memory);
}

#endif
