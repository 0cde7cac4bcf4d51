// Choosing a folder in-process under Wine: drops built as the shell builds them, the real
// folder chooser driven from a timer, and the About box's dialog procedure.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "app/about_box.h"
#include "app/folder_selection.h"
#include "app/main_window.h"
#include "survey/folder_survey.h"
#include "tests/dialog_watch.h"
#include "tests/test_tree.h"

namespace {

// The test program carries the program's manifest: its ANSI calls speak UTF-8.
const char TooLong[] = "Der Pfad ist zu lang: höchstens 255 Bytes.";

// A drop handle as the shell makes it: DROPFILES, then the ANSI paths, each zero-terminated,
// and one more zero.
HDROP MakeDrop(const std::vector<std::string> &paths)
{
    // The size is the header, each path with its own terminating zero, and one extra byte for the
    // zero that ends the list. For example, "C:\a" and "D:" give sizeof(DROPFILES) + 1 + 5 + 3.
    size_t size = sizeof(DROPFILES) + 1;
    for (const std::string &path : paths)
        size += path.size() + 1;
    // GMEM_ZEROINIT supplies the list's final zero, since memcpy writes only each path's own
    // terminator. With no paths the list is that single zero, an empty drop.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    DROPFILES *header = (DROPFILES *)GlobalLock(memory);
    // pFiles is the offset from the header's start to the list, so the paths begin right behind
    // the header; fWide FALSE marks them as ANSI.
    header->pFiles = sizeof(DROPFILES);
    header->fWide = FALSE;
    char *list = (char *)(header + 1);
    for (const std::string &path : paths) {
        memcpy(list, path.c_str(), path.size() + 1);
        list += path.size() + 1;
    }
    // The memory is unlocked before it is handed out as the drop handle, so the receiver can lock
    // it for itself.
    GlobalUnlock(memory);
    return (HDROP)memory;
}

class FolderSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppInstance = GetModuleHandleA(NULL);
        RegisterMainWindowClass(AppInstance);
        // These values are markers: "C:\before" and 4242 bytes still standing after a drop or a
        // cancelled chooser show that nothing was surveyed.
        strcpy(CurrentPath, "C:\\before");
        AllocationTotals = AllocationTotalsRecord();
        AllocationTotals.RawBytes = 4242;
        MainWindow = CreateDialogParamA(AppInstance, "Vorkanth", NULL, NULL, 0);
        ASSERT_NE((HWND)NULL, MainWindow);
        // The window is painted once here so its update region starts empty, and Invalidated
        // reports only what later messages invalidate.
        ShowWindow(MainWindow, SW_SHOWNORMAL);
        UpdateWindow(MainWindow);
    }

    void TearDown() override
    {
        // Messages left behind by the destroyed window are removed without being dispatched, so
        // none reaches the next test's window.
        DestroyWindow(MainWindow);
        MainWindow = NULL;
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        }
    }

    // Whether anything of the window waits to be repainted.
    static bool Invalidated()
    {
        RECT update;
        // FALSE asks for no erasing; a nonzero answer means a non-empty update region.
        return GetUpdateRect(MainWindow, &update, FALSE) != 0;
    }

    std::vector<SeenDialog> Drop(const std::vector<std::string> &paths, LRESULT *result)
    {
        HDROP drop = MakeDrop(paths);
        // The drop is sent, not posted, inside WatchDialogs, so any message box it raises is
        // recorded before this returns, and result holds the window procedure's answer.
        return WatchDialogs([&] { *result = SendMessageA(MainWindow, WM_DROPFILES, (WPARAM)drop, 0); });
    }
};

TEST_F(FolderSelection, DropSurveysTheFirstItemOnly)
{
    TestTree first, second;
    first.File("a.bin", 1000);
    first.File("sub/b.bin", 24);
    second.File("c.bin", 5000);
    struct Case {
        std::vector<std::string> items;
    } cases[] = {
        {{first.Root()}},
        {{first.Root(), second.Root()}},
        {{first.Root(), second.Path("c.bin"), "C:\\"}},
    };
    for (const Case &c : cases) {
        // The marker is reset for each case. The expected 1024 is the first tree's 1000 + 24
        // bytes, which shows that the second tree's 5000 bytes and any further items are ignored.
        AllocationTotals.RawBytes = 4242;
        LRESULT result = -1;
        std::vector<SeenDialog> seen = Drop(c.items, &result);
        EXPECT_EQ(0, result);
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(first.Root(), CurrentPath) << c.items.size() << " items";
        EXPECT_EQ(1024.0L, AllocationTotals.RawBytes) << c.items.size() << " items";
        EXPECT_TRUE(Invalidated());
        // Repainting clears the update region for the next case and puts the shown path into
        // control 11.
        UpdateWindow(MainWindow);
        char field[300];
        GetDlgItemTextA(MainWindow, 11, field, sizeof field);
        EXPECT_EQ(first.Root(), field);
    }
}

TEST_F(FolderSelection, DroppedFileShowsItsPathAndZeroTotals)
{
    TestTree tree;
    tree.File("report.txt", 700);
    LRESULT result = -1;
    Drop({tree.Path("report.txt")}, &result);
    EXPECT_EQ(tree.Path("report.txt"), CurrentPath);
    EXPECT_EQ(0.0L, AllocationTotals.RawBytes);
    // A dropped file gives zero totals, yet the drive it lies on still sets the cluster size.
    EXPECT_NE(0u, VolumeClusterSize) << "the file's drive still tells its cluster size";
    EXPECT_TRUE(Invalidated());
}

TEST_F(FolderSelection, DriveRootIsSurveyedWhole)
{
    LRESULT result = -1;
    Drop({"C:\\"}, &result);
    EXPECT_STREQ("C:\\", CurrentPath);
    EXPECT_GT(AllocationTotals.RawBytes, 100000.0L) << "the prefix's drive C: holds Windows";
    EXPECT_NE(0u, VolumeClusterSize);
}

TEST_F(FolderSelection, DropsThatCannotBeSurveyedChangeNothing)
{
    // The lengths count "C:\" as 3 characters, so 3 + 253 = 256, one past the 255 that the refusal
    // names. An empty drop is ignored without any message box.
    struct Case {
        const char *what;
        std::vector<std::string> items;
        bool refused; // told so in a message box
    } cases[] = {
        {"no item", {}, false},
        {"a path of 256 characters", {"C:\\" + std::string(253, 'x')}, true},
        {"a path of 259 characters", {"C:\\" + std::string(256, 'x')}, true},
        {"a path longer than the buffer", {"C:\\" + std::string(400, 'y')}, true},
        {"an over-long first item before a good one", {"C:\\" + std::string(300, 'z'), "C:\\"},
         true},
    };
    for (const Case &c : cases) {
        // The window is repainted first, so a region still invalid afterwards could only come from
        // the drop.
        UpdateWindow(MainWindow);
        LRESULT result = -1;
        std::vector<SeenDialog> seen = Drop(c.items, &result);
        EXPECT_EQ(0, result) << c.what;
        EXPECT_STREQ("C:\\before", CurrentPath) << c.what;
        EXPECT_EQ(4242.0L, AllocationTotals.RawBytes) << c.what;
        EXPECT_FALSE(Invalidated()) << c.what;
        // ASSERT rather than EXPECT, so that seen[0] is read only when it exists.
        ASSERT_EQ(c.refused ? 1u : 0u, seen.size()) << c.what;
        if (c.refused) {
            EXPECT_EQ(TooLong, seen[0].message) << c.what;
        }
    }
}

TEST_F(FolderSelection, PathOf255CharactersWithATrailingSeparatorIsTaken)
{
    TestTree tree;
    std::string path = tree.Root();
    // A root under 200 characters leaves room for the name. The folder's path is then root + 1 +
    // (255 - root - 1) = 255 characters; with a 40-character root the name is 214 'n's. Dropped
    // with its trailing separator it has 256 characters and is still taken.
    ASSERT_LT(path.size(), 200u);
    path += "\\" + std::string(255 - path.size() - 1, 'n');
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), NULL)) << path;
    LRESULT result = -1;
    std::vector<SeenDialog> seen = Drop({path + "\\"}, &result);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(path + "\\", CurrentPath);
    // The new folder is empty, so the totals are zero.
    EXPECT_EQ(0.0L, AllocationTotals.RawBytes);
    RemoveDirectoryA(path.c_str());
}

// Handles the chooser's pending messages, as its own loop would.
void Pump()
{
    MSG message;
    // TranslateMessage turns key messages into character messages before dispatch, as a dialog's
    // own loop would.
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// The text of the item selected in the chooser's tree, empty when none is.
std::string SelectedInTree(HWND dialog)
{
    HWND tree = FindWindowExA(dialog, NULL, "SysTreeView32", NULL);
    // Without a tree or a selection, item stays NULL and the request below is never sent.
    HTREEITEM item = tree ? TreeView_GetSelection(tree) : NULL;
    char text[MAX_PATH] = "";
    TVITEMA request = {};
    request.mask = TVIF_TEXT;
    request.hItem = item;
    request.pszText = text;
    request.cchTextMax = sizeof text;
    if (item == NULL || !TreeView_GetItem(tree, &request))
        return "";
    return text;
}

// The chooser's own window, confirmed on a folder. Its tree fills in behind the first
// messages and may move the selection meanwhile: the folder is selected again until the tree
// shows it selected with nothing left to handle.
DialogAction ChooseIn(const std::string &folder)
{
    return [folder](const SeenDialog &dialog) {
        // The tree shows bare folder names, so only the text after the last backslash is compared:
        // "C:\t\abc" gives "abc". Without any backslash, npos + 1 wraps to 0 and the whole string
        // is used.
        std::string name = folder.substr(folder.find_last_of('\\') + 1);
        // The unsigned subtraction stays correct when the tick count wraps. After 20 seconds the
        // loop gives up and confirms whatever is selected.
        for (DWORD start = GetTickCount(); GetTickCount() - start < 20000;) {
            SendMessageA(dialog.window, BFFM_SETSELECTIONA, TRUE, (LPARAM)folder.c_str());
            Pump();
            if (_stricmp(SelectedInTree(dialog.window).c_str(), name.c_str()) == 0)
                break;
            // The loop waits up to 50 ms, or less if input arrives, before selecting again.
            MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
        }
        // OK is posted, not sent, so the chooser handles it in its own loop after this action
        // returns.
        PostMessageA(dialog.window, WM_COMMAND, IDOK, 0);
    };
}

TEST_F(FolderSelection, CancelledChooserChangesNothing)
{
    UpdateWindow(MainWindow);
    std::vector<SeenDialog> seen =
        WatchDialogs([] { SendMessageA(MainWindow, WM_COMMAND, 1, 0); }, CloseWithCancel);
    ASSERT_EQ(1u, seen.size());
    bool titled = false, tree = false;
    // texts and classNames are read at the same index, one entry per child window of the dialog.
    for (size_t i = 0; i < seen[0].texts.size(); i++) {
        titled |= seen[0].texts[i] == "Pfad1 auswählen";
        tree |= _stricmp(seen[0].classNames[i].c_str(), "SysTreeView32") == 0;
    }
    EXPECT_TRUE(titled) << "the title stands above the chooser's tree";
    EXPECT_TRUE(tree);
    EXPECT_EQ(MainWindow, seen[0].owner);
    EXPECT_STREQ("C:\\before", CurrentPath);
    EXPECT_EQ(4242.0L, AllocationTotals.RawBytes);
    EXPECT_FALSE(Invalidated());
    EXPECT_STREQ("", BrowseResult);
}

TEST_F(FolderSelection, ConfirmedChooserSurveysTheFolderAndAgainGivesTheSameTable)
{
    TestTree tree;
    tree.File("one.bin", 3000);
    tree.File("deep/two.bin", 100);
    // A second round with the same tree must give the same figures, so a new survey does not add
    // to the last one's totals.
    for (int round = 0; round < 2; round++) {
        UpdateWindow(MainWindow);
        std::vector<SeenDialog> seen = WatchDialogs(
            [] { SendMessageA(MainWindow, WM_COMMAND, 1, 0); }, ChooseIn(tree.Root()));
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(0, _stricmp(tree.Root().c_str(), CurrentPath)) << CurrentPath;
        // The raw bytes are 3000 + 100. At the first cluster size, 512, 3000 bytes take 6 clusters
        // (3072) and 100 bytes take 1 (512).
        EXPECT_EQ(3100.0L, AllocationTotals.RawBytes) << "round " << round;
        EXPECT_EQ(3072.0L + 512, AllocationTotals.AllocatedBytes[0]) << "round " << round;
        EXPECT_TRUE(Invalidated());
    }
}

TEST_F(FolderSelection, BrowseForPathReturnsItsOwnBuffer)
{
    TestTree tree;
    char *result = nullptr;
    WatchDialogs([&] { result = BrowseForPath(MainWindow, "Titel"); }, ChooseIn(tree.Root()));
    // EXPECT_EQ on char pointers compares addresses, so the result is the BrowseResult buffer
    // itself. After the cancel below, the same buffer holds an empty string.
    EXPECT_EQ(BrowseResult, result);
    EXPECT_EQ(0, _stricmp(tree.Root().c_str(), result)) << result;
    WatchDialogs([&] { result = BrowseForPath(MainWindow, "Titel"); }, CloseWithCancel);
    EXPECT_STREQ("", result);
}

// A drop that is refused while a modal box holds the window disabled: the message belongs to
// that box, and closing it leaves the window disabled until the box itself is closed.
TEST_F(FolderSelection, RefusedDropUnderAModalBoxLeavesTheBoxInCharge)
{
    struct Case {
        const char *box;
        UINT message; // opens the box
    } cases[] = {
        {"About box", WM_SYSCOMMAND},
        {"chooser", WM_COMMAND},
    };
    for (const Case &c : cases) {
        HWND box = NULL;
        // The flags start opposite to what is expected, so the check fails if the action never
        // reaches the drop.
        bool windowEnabledAfterMessage = true, boxEnabledAfterMessage = false;
        std::vector<SeenDialog> seen = WatchDialogs(
            [&] { SendMessageA(MainWindow, c.message, 1, 0); },
            [&](const SeenDialog &dialog) {
                // The action runs once for each dialog seen. The refusal message is simply
                // cancelled. For the box, the drop is sent synchronously, so the message appears
                // and is closed before SendMessageA returns, and enablement is read while the box
                // is still open.
                if (dialog.message == TooLong) {
                    CloseWithCancel(dialog);
                    return;
                }
                box = dialog.window;
                HDROP drop = MakeDrop({"C:\\" + std::string(300, 'x')});
                SendMessageA(MainWindow, WM_DROPFILES, (WPARAM)drop, 0);
                windowEnabledAfterMessage = IsWindowEnabled(MainWindow) != 0;
                boxEnabledAfterMessage = IsWindowEnabled(box) != 0;
                CloseWithCancel(dialog);
            });
        // The box is seen first and the refusal second.
        ASSERT_EQ(2u, seen.size()) << c.box;
        EXPECT_EQ(TooLong, seen[1].message) << c.box;
        EXPECT_EQ(box, seen[1].owner) << c.box << ": the message belongs to the open box";
        EXPECT_FALSE(seen[1].ownerEnabled) << c.box << " takes no input under the message";
        EXPECT_FALSE(windowEnabledAfterMessage) << c.box << " still open";
        EXPECT_TRUE(boxEnabledAfterMessage) << c.box;
        EXPECT_TRUE(IsWindowEnabled(MainWindow)) << c.box << " closed";
        EXPECT_STREQ("C:\\before", CurrentPath) << c.box;
    }
}

// The About box, given messages by a timer while it is up.
TEST_F(FolderSelection, AboutBoxClosesOnOkAndCancelOnly)
{
    // Only a high word of zero closes the box. IDOK or IDCANCEL with a nonzero notification code
    // in the high word leaves it up, and id 3 never closes it.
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
                // IsWindow is tested first, because a box that has closed may already be
                // destroyed.
                stillThere = IsWindow(box.window) && IsWindowVisible(box.window);
                if (stillThere)
                    PostMessageA(box.window, WM_COMMAND, IDOK, 0);
            });
        ASSERT_EQ(1u, seen.size()) << std::hex << c.wParam;
        EXPECT_EQ(!c.closes, stillThere) << std::hex << c.wParam;
    }
}

TEST_F(FolderSelection, AboutBoxOpensAtTheSamePlaceWithoutSystemMenu)
{
    std::vector<SeenDialog> first =
        WatchDialogs([] { SendMessageA(MainWindow, WM_SYSCOMMAND, 1, 0); });
    std::vector<SeenDialog> second =
        WatchDialogs([] { SendMessageA(MainWindow, WM_SYSCOMMAND, 1, 0); });
    ASSERT_EQ(1u, first.size());
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(first[0].rect.left, second[0].rect.left);
    EXPECT_EQ(first[0].rect.top, second[0].rect.top);
    // The masked style must be zero: the box has no system menu.
    EXPECT_EQ(0, first[0].style & WS_SYSMENU);
    EXPECT_TRUE(first[0].style & WS_POPUP);

    // 20, 20 dialog units from the main window's client area: right of and below its corner.
    POINT client = {0, 0};
    // ClientToScreen gives the screen position of the client area's origin. The box's 20, 20
    // dialog-unit offset puts its corner strictly right of and below that point.
    ClientToScreen(MainWindow, &client);
    EXPECT_GT(first[0].rect.left, client.x);
    EXPECT_GT(first[0].rect.top, client.y);
    EXPECT_STREQ("C:\\before", CurrentPath);
}

} // namespace
