// The main window: the program's entry, its one top-level window and the state it owns.
#ifndef VORKANTH_APP_MAIN_WINDOW_H
#define VORKANTH_APP_MAIN_WINDOW_H

#ifdef _WIN32

#include <windows.h>

// The program's module: the logo and the About box are loaded from it.
extern HINSTANCE AppInstance;

// The main window; null while it is being created.
extern HWND MainWindow;

// Layout units of the window's system font, in pixels: the average character width, and the
// character height with its external leading. The table and the logo are placed in them.
extern int CharWidth;
extern int LineHeight;

// The LOGO bitmap, loaded once and kept until the process ends; null if it could not be.
extern HBITMAP LogoBitmap;

// The command of the system menu's item "Über".
enum { AboutMenuCommand = 1 };

// The window class's procedure; exported under this name.
extern "C" LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the window class "Vorkanth" of the main window, whose dialog template names it.
void RegisterMainWindowClass(HINSTANCE instance);

// Measures CharWidth and LineHeight, loads LogoBitmap once (saying so in a message box when it
// cannot) and accepts dropped items. Runs on WM_CREATE and again on WM_INITDIALOG.
void InitMainWindow(HWND window);

#endif

#endif
