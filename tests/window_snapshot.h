// A window's client area, what the screen shows of it, or a bitmap, copied into memory and
// read back pixel by pixel.
#ifndef VORKANTH_TESTS_WINDOW_SNAPSHOT_H
#define VORKANTH_TESTS_WINDOW_SNAPSHOT_H

#include <windows.h>

#include <vector>

class Snapshot {
public:
    // The client area of window as it is on screen now.
    explicit Snapshot(HWND window);
    // The pixels of bitmap, which must not be selected into a device context.
    explicit Snapshot(HBITMAP bitmap);

    // What a person sees of window's client area: the screen there, with whatever covers the
    // window, not the window's own surface.
    static Snapshot OfScreen(HWND window);

    // The pixel at (x, y), or CLR_INVALID outside.
    COLORREF At(int x, int y) const;

    int width = 0;
    int height = 0;

private:
    std::vector<DWORD> pixels_; // top-down rows of 0x00RRGGBB
};

#endif
