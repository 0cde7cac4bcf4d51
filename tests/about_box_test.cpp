// The About box in-process under Wine: opened from the main window's system command, its
// dialog procedure given messages by a timer while it is up.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <vector>

#include "app/folder_selection.h"
#include "app/main_window.h"
#include "tests/dialog_watch.h"
#include "tests/main_window_fixture.h"

namespace {

class AboutBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        strcpy(CurrentPath, "C:\\before");
        OpenMainWindow();
        ASSERT_NE((HWND)NULL, MainWindow);
    }

    void TearDown() override
    {
        CloseMainWindow();
    }
};

// The About box, given messages by a timer while it is up.
TEST_F(AboutBox, ClosesOnOkAndCancelOnly)
{
    struct Case {
        WPARAM wParam;
        bool closes;
    } cases[] = {
        {IDOK, true},
        {IDCANCEL, true},
        {0x00010001, false},
        {0x00010002, false},
        {3, false},
    };
    for (const Case &c : cases) {
        bool stillThere = false;
        std::vector<SeenDialog> seen = WatchDialogs(
            [] { SendMessageA(MainWindow, WM_SYSCOMMAND, 1, 0); },
            [&](const SeenDialog &box) {
                SendMessageA(box.window, WM_COMMAND, c.wParam, 0);
                stillThere = IsWindow(box.window) && IsWindowVisible(box.window);
                if (stillThere)
                    PostMessageA(box.window, WM_COMMAND, IDOK, 0);
            });
        ASSERT_EQ(1u, seen.size()) << std::hex << c.wParam;
        EXPECT_EQ(!c.closes, stillThere) << std::hex << c.wParam;
    }
}

TEST_F(AboutBox, OpensAtTheSamePlaceWithoutSystemMenu)
{
    std::vector<SeenDialog> first =
        WatchDialogs([] { SendMessageA(MainWindow, WM_SYSCOMMAND, 1, 0); });
    std::vector<SeenDialog> second =
        WatchDialogs([] { SendMessageA(MainWindow, WM_SYSCOMMAND, 1, 0); });
    ASSERT_EQ(1u, first.size());
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(first[0].rect.left, second[0].rect.left);
    EXPECT_EQ(first[0].rect.top, second[0].rect.top);
    EXPECT_EQ(0, first[0].style & WS_SYSMENU);
    EXPECT_TRUE(first[0].style & WS_POPUP);

    // 20, 20 dialog units from the main window's client area: right of and below its corner.
    POINT client = {0, 0};
    ClientToScreen(MainWindow, &client);
    EXPECT_GT(first[0].rect.left, client.x);
    EXPECT_GT(first[0].rect.top, client.y);
    EXPECT_STREQ("C:\\before", CurrentPath);
}

} // namespace
