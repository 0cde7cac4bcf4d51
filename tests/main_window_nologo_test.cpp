// The main window of a module without the LOGO bitmap: each set-up says "LoadBitmap fails" in a
// message box with an empty title, before the window is shown, and the window works on.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/main_window.h"
#include "tests/dialog_watch.h"

namespace {

// How often the set-up ran: WM_CREATE always, WM_INITDIALOG where the platform sends it.
int SetUpMessages;

LRESULT CALLBACK CountSetUps(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT *call = (const CWPSTRUCT *)lParam;
    if (code == HC_ACTION && (call->message == WM_CREATE || call->message == WM_INITDIALOG)) {
        char className[32];
        GetClassNameA(call->hwnd, className, sizeof className);
        if (strcmp(className, "Vorkanth") == 0)
            SetUpMessages++;
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

TEST(MainWindowWithoutLogo, EachSetUpReportsTheMissingLogoOnce)
{
    AppInstance = GetModuleHandleA(NULL);
    RegisterMainWindowClass(AppInstance);
    SetUpMessages = 0;
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, CountSetUps, NULL, GetCurrentThreadId());
    std::vector<SeenDialog> boxes = WatchDialogs(
        [] { MainWindow = CreateDialogParamA(AppInstance, "Vorkanth", NULL, NULL, 0); });
    UnhookWindowsHookEx(hook);

    ASSERT_NE((HWND)NULL, MainWindow);
    EXPECT_EQ((HBITMAP)NULL, LogoBitmap);
    ASSERT_GE(SetUpMessages, 1);
    ASSERT_EQ((size_t)SetUpMessages, boxes.size());
    for (const SeenDialog &box : boxes) {
        EXPECT_EQ("LoadBitmap fails", box.message);
        EXPECT_EQ("", box.title);
        EXPECT_EQ(MainWindow, box.owner);
        EXPECT_FALSE(box.ownerVisible) << "shown before the window becomes visible";
    }

    // The window opens and paints without a logo, and a further set-up tries once more.
    ShowWindow(MainWindow, SW_SHOWNORMAL);
    UpdateWindow(MainWindow);
    EXPECT_TRUE(IsWindowVisible(MainWindow));
    boxes = WatchDialogs([] { SendMessageA(MainWindow, WM_INITDIALOG, 0, 0); });
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("LoadBitmap fails", boxes[0].message);
    EXPECT_TRUE(boxes[0].ownerVisible);
    InvalidateRect(MainWindow, NULL, TRUE);
    UpdateWindow(MainWindow);
    EXPECT_TRUE(IsWindow(MainWindow));
    DestroyWindow(MainWindow);
}

} // namespace
