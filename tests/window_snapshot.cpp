/*
 * Copies pixels through GDI into a top-down 32-bit buffer. The window constructor blits the client
 * area into a compatible bitmap. OfScreen blits the screen region under the client area and hands
 * that bitmap to the bitmap constructor. Both paths read rows out with GetDIBits, and At turns a
 * stored word into a COLORREF.
 */
#include "tests/window_snapshot.h"

namespace {

BITMAPINFO TopDown32(int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes GetDIBits write rows top to bottom, so buffer row y is image row y.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

} // namespace

Snapshot::Snapshot(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    width = client.right;
    height = client.bottom;
    pixels_.resize((size_t)width * height);

    HDC windowDc = GetDC(window);
    HDC memory = CreateCompatibleDC(windowDc);
    HBITMAP copy = CreateCompatibleBitmap(windowDc, width, height);
    HGDIOBJ previous = SelectObject(memory, copy);
    BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
    // The bitmap is deselected first because GetDIBits requires it to be outside any device
    // context.
    SelectObject(memory, previous);
    BITMAPINFO info = TopDown32(width, height);
    GetDIBits(memory, copy, 0, height, pixels_.data(), &info, DIB_RGB_COLORS);
    DeleteObject(copy);
    DeleteDC(memory);
    ReleaseDC(window, windowDc);
}

Snapshot::Snapshot(HBITMAP bitmap)
{
    BITMAP size = {};
    GetObjectA(bitmap, sizeof size, &size);
    width = size.bmWidth;
    height = size.bmHeight;
    pixels_.resize((size_t)width * height);
    HDC screen = GetDC(NULL);
    BITMAPINFO info = TopDown32(width, height);
    GetDIBits(screen, bitmap, 0, height, pixels_.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(NULL, screen);
}

Snapshot Snapshot::OfScreen(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    // Screen coordinates of the client origin let the blit read exactly where the client area
    // sits.
    ClientToScreen(window, &origin);
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP copy = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ previous = SelectObject(memory, copy);
    BitBlt(memory, 0, 0, client.right, client.bottom, screen, origin.x, origin.y, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    Snapshot pixels(copy);
    DeleteObject(copy);
    return pixels;
}

COLORREF Snapshot::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return CLR_INVALID;
    DWORD pixel = pixels_[(size_t)y * width + x];
    // Stored words have blue in the low byte, which RGB swaps: 0x00FF8000 becomes red 255, green
    // 128, blue 0.
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}
