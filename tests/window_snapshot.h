// A window's client area, or a bitmap, copied into memory and read back pixel by pixel.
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

    // The pixel at (x, y), or CLR_INVALID outside.
    COLORREF At(int x, int y) const;

    int width = 0;
    int height = 0;

private:
    std::vector<DWORD> pixels_; // top-down rows of 0x00RRGGBB
};

#endif
