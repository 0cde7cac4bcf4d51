#ifdef _WIN32

#include "app/main_window.h"

HINSTANCE AppInstance;
HWND MainWindow;
int CharWidth;
int LineHeight;
HBITMAP LogoBitmap;
char CurrentPath[260];

#endif
