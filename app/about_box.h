// The About box, opened from the main window's system menu.
#ifndef VORKANTH_APP_ABOUT_BOX_H
#define VORKANTH_APP_ABOUT_BOX_H

#ifdef _WIN32

#include <windows.h>

// Shows the modal About box over owner until it is closed. Returns 0.
LRESULT ShowAboutBox(HWND owner);

// The box's dialog procedure; exported under this name.
extern "C" INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif

#endif
