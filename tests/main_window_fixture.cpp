/*
 * Opens the main window as WinMain would, collecting any message boxes raised while it is created,
 * then later destroys it and empties this thread's queue, so each test starts and ends without it.
 */
#include "tests/main_window_fixture.h"

#include <windows.h>

#include "app/main_window.h"

std::vector<SeenDialog> OpenMainWindow()
{
    AppInstance = GetModuleHandleA(NULL);
    RegisterMainWindowClass(AppInstance);
    std::vector<SeenDialog> boxes = WatchDialogs(
        [] { MainWindow = CreateDialogParamA(AppInstance, "Vorkanth", NULL, NULL, 0); });
    if (MainWindow != NULL) {
        ShowWindow(MainWindow, SW_SHOWNORMAL);
        UpdateWindow(MainWindow);
    }
    return boxes;
}

void CloseMainWindow()
{
    DestroyWindow(MainWindow);
    MainWindow = NULL;
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
    }
}
