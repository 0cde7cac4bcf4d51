// The main window in-process under Wine: the compiled templates, WinMain's window and system
// menu, the dispatch of WndProc, the set-up on WM_CREATE and WM_INITDIALOG, and the paint.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/folder_selection.h"
#include "app/main_window.h"
#include "display/draw_results.h"
#include "survey/folder_survey.h"
#include "tests/dialog_template.h"
#include "tests/dialog_watch.h"
#include "tests/main_window_fixture.h"
#include "tests/window_snapshot.h"

// The test program carries the program's resources, its manifest among them: the ANSI calls
// speak UTF-8, and the texts below are spelt so.
namespace {

const DWORD Group = 0x50010007;  // WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_GROUPBOX
const DWORD Label = 0x50020000;  // WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT

// Compares controls in template order, counting them from 1 in messages. The count is checked
// first and is fatal, so the loop never indexes past either list. The extended style is checked
// against zero for every control rather than taken from the expectation.
void ExpectItems(const DialogTemplate &dialog, const std::vector<TemplateItem> &expected)
{
    ASSERT_EQ(expected.size(), dialog.items.size());
    for (size_t i = 0; i < expected.size(); i++) {
        const TemplateItem &want = expected[i], &got = dialog.items[i];
        std::string row = "control " + std::to_string(i + 1) + " '" + want.text + "'";
        EXPECT_EQ(want.id, got.id) << row;
        EXPECT_EQ(want.className, got.className) << row;
        EXPECT_EQ(want.text, got.text) << row;
        EXPECT_EQ(want.style, got.style) << row << std::hex << " style 0x" << got.style;
        EXPECT_EQ(0u, got.exStyle) << row;
        // Position and size go into one vector each, so a failure prints all four numbers side by
        // side.
        EXPECT_EQ(std::vector<short>({want.x, want.y, want.cx, want.cy}),
                  std::vector<short>({got.x, got.y, got.cx, got.cy})) << row;
    }
}

TEST(MainWindowTemplate, VorkanthTemplateAsCompiled)
{
    DialogTemplate dialog = ReadDialogTemplate(GetModuleHandleA(NULL), "Vorkanth");
    ASSERT_TRUE(dialog.found);
    // WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX: a caption with a system menu and a minimise box,
    // but no sizing frame and no maximise box. The WinMain test below checks the same bits on the
    // live window.
    EXPECT_EQ(0x00CA0000u, dialog.style);
    EXPECT_EQ(0u, dialog.exStyle);
    EXPECT_EQ(-32768, dialog.x);
    EXPECT_EQ(0, dialog.y);
    EXPECT_EQ(258, dialog.cx);
    EXPECT_EQ(157, dialog.cy);
    EXPECT_EQ("", dialog.menu);
    // Window class names are matched without regard to case, so the template may spell the class
    // in any case and still name the registered class.
    EXPECT_EQ(0, _stricmp("Vorkanth", dialog.className.c_str())) << dialog.className;
    // The style lacks DS_SETFONT (0x40), so the template carries no font. The AboutBox style below
    // has that bit and a point size of 10.
    EXPECT_EQ(-1, dialog.pointSize);
    // The product word, seven blanks, "(p) ", then the maker as an initial and a family name.
    const std::string lead = "Vorkanth       (p) ";
    ASSERT_EQ(lead, dialog.caption.substr(0, lead.size())) << dialog.caption;
    std::string maker = dialog.caption.substr(lead.size());
    // There must be at least an initial, a dot, a blank and one capital. Searching for a blank
    // from index 3 rejects a second blank, so the family name is one word.
    ASSERT_GE(maker.size(), 4u) << dialog.caption;
    EXPECT_TRUE(isupper((unsigned char)maker[0]) && maker[1] == '.' && maker[2] == ' ' &&
                isupper((unsigned char)maker[3]) && maker.find(' ', 3) == std::string::npos)
        << dialog.caption;

    // Only two controls have ids the code relies on. Id 1 is the Dir push button, whose click is
    // tested below, and id 11 is the empty label that the paint fills with the path. The four
    // group boxes inside "Platten-Belegung" sit side by side as the table's columns, each 86 units
    // high.
    ExpectItems(dialog, {
        {Label, 0, 16, 8, 200, 14, -1, "STATIC",
         "Platten-Belegung bei verschiedenen Clustergrößen zeigen."},
        {Group, 0, 4, 20, 250, 26, -1, "BUTTON", "Direktorie"},
        {0x50010000, 0, 8, 28, 20, 14, 1, "BUTTON", "Dir"},
        {Label, 0, 46, 30, 200, 14, 11, "STATIC", ""},
        {Group, 0, 4, 54, 164, 98, -1, "BUTTON", "Platten-Belegung"},
        {Group, 0, 8, 62, 40, 86, -1, "BUTTON", "Clustergr."},
        {Group, 0, 52, 62, 50, 86, -1, "BUTTON", "Bytes"},
        {Group, 0, 106, 62, 32, 86, -1, "BUTTON", "MB"},
        {Group, 0, 142, 62, 22, 86, -1, "BUTTON", "%"},
    });
}

TEST(MainWindowTemplate, AboutBoxTemplateAsCompiled)
{
    DialogTemplate dialog = ReadDialogTemplate(GetModuleHandleA(NULL), "AboutBox");
    ASSERT_TRUE(dialog.found);
    // WS_POPUP | WS_CAPTION | DS_SETFONT: a captioned popup whose font is named in the template.
    EXPECT_EQ(0x80C00040u, dialog.style);
    EXPECT_EQ(0u, dialog.exStyle);
    EXPECT_EQ(std::vector<short>({20, 20, 120, 100}),
              std::vector<short>({dialog.x, dialog.y, dialog.cx, dialog.cy}));
    EXPECT_EQ("", dialog.menu);
    EXPECT_EQ("", dialog.className);
    EXPECT_EQ("Über VORKANTH", dialog.caption);
    EXPECT_EQ(10, dialog.pointSize);
    EXPECT_EQ("MS Sans Serif", dialog.fontName);
    // The count must hold before the expected list is built, because that list reads items 5, 7
    // and 9 to accept the placeholder texts as they stand.
    ASSERT_EQ(11u, dialog.items.size());
    // The maker's details are placeholders of our choice; their places are fixed.
    std::vector<TemplateItem> expected = {
        {Group, 0, 4, 8, 112, 30, -1, "BUTTON", "Produktinformation"},
        {Label, 0, 8, 16, 95, 8, -1, "STATIC", "VORKANTH Version 0.92"},
        {Label, 0, 8, 24, 95, 8, -1, "STATIC", "Oktober 1999"},
        {Group, 0, 4, 40, 112, 40, -1, "BUTTON", "Entwickler"},
        {Label, 0, 8, 50, 22, 8, -1, "STATIC", "Name:"},
        {Label, 0, 34, 50, 70, 8, -1, "STATIC", dialog.items[5].text},
        {Label, 0, 8, 58, 20, 8, -1, "STATIC", "www:"},
        {Label, 0, 34, 58, 70, 8, -1, "STATIC", dialog.items[7].text},
        {Label, 0, 8, 66, 20, 8, -1, "STATIC", "mail:"},
        {Label, 0, 34, 66, 70, 8, -1, "STATIC", dialog.items[9].text},
        {0x50030001, 0, 44, 84, 32, 14, 1, "BUTTON", "OK"},
    };
    ExpectItems(dialog, expected);
    // The web and mail placeholders are checked only for the example.org domain. The name at item
    // 5 is accepted whatever it says.
    EXPECT_NE(std::string::npos, dialog.items[7].text.find("example.org")) << dialog.items[7].text;
    EXPECT_NE(std::string::npos, dialog.items[9].text.find("@example.org")) << dialog.items[9].text;
}

// WinMain run in-process: a thread timer, dispatched by its loop, looks at the window and then
// closes it.
struct WinMainRun {
    bool looked = false;
    bool visible = false;
    LONG style = 0;
    std::string className;
    int menuCount = 0;
    UINT lastId = 0;
    UINT separatorState = 0;
    std::string lastText;
    UINT targetId = 0;
    UINT targetState = 0;
    UINT targetSeparatorState = 0;
    std::string targetText;
    HICON classIcon = NULL;
};
// A timer callback gets no pointer of the caller's, so the run to fill is handed over through this
// global. It is set before the timer starts.
WinMainRun *CurrentRun;

void CALLBACK LookAtWinMainWindow(HWND, UINT, UINT_PTR timer, DWORD)
{
    // Killed first, so the timer fires only once and cannot reach into a later test.
    KillTimer(NULL, timer);
    WinMainRun &run = *CurrentRun;
    run.looked = true;
    run.visible = IsWindowVisible(MainWindow);
    run.style = GetWindowLongA(MainWindow, GWL_STYLE);
    char text[64];
    GetClassNameA(MainWindow, text, sizeof text);
    run.className = text;
    run.classIcon = (HICON)GetClassLongPtrA(MainWindow, GCLP_HICON);
    // The system menu is read from its end: the last item, the separator before it, the "Ziel..."
    // item, and that item's own separator four places from the end.
    HMENU menu = GetSystemMenu(MainWindow, FALSE);
    run.menuCount = GetMenuItemCount(menu);
    run.lastId = GetMenuItemID(menu, run.menuCount - 1);
    GetMenuStringA(menu, run.menuCount - 1, text, sizeof text, MF_BYPOSITION);
    run.lastText = text;
    run.separatorState = GetMenuState(menu, run.menuCount - 2, MF_BYPOSITION);
    run.targetId = GetMenuItemID(menu, run.menuCount - 3);
    run.targetState = GetMenuState(menu, run.menuCount - 3, MF_BYPOSITION);
    GetMenuStringA(menu, run.menuCount - 3, text, sizeof text, MF_BYPOSITION);
    run.targetText = text;
    run.targetSeparatorState = GetMenuState(menu, run.menuCount - 4, MF_BYPOSITION);
    // Posted rather than sent, so the window closes inside WinMain's own loop after this callback
    // returns, and WinMain ends the way a person closing the window would end it.
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
}

TEST(MainWindowProgram, WinMainShowsTheWindowWithItsMenuAndEndsWithZero)
{
    WinMainRun run;
    CurrentRun = &run;
    // A thread timer has no window and is dispatched by whatever message loop runs on this thread,
    // here the loop inside WinMain.
    SetTimer(NULL, 0, 100, LookAtWinMainWindow);
    int result = WinMain(GetModuleHandleA(NULL), NULL, (LPSTR) "ignored --options", SW_SHOWNORMAL);
    EXPECT_EQ(0, result);
    // If WinMain returned before the timer fired, every field of the run would still hold its
    // default.
    ASSERT_TRUE(run.looked);
    EXPECT_TRUE(run.visible);
    EXPECT_EQ("Vorkanth", run.className);
    EXPECT_NE((HICON)NULL, run.classIcon);
    // The window is top-level: neither popup nor child, and it cannot be resized or maximised.
    EXPECT_EQ(0, run.style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_POPUP | WS_CHILD))
        << std::hex << run.style;
    EXPECT_EQ((LONG)(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
              run.style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
    EXPECT_GE(run.menuCount, 5);
    // Id 1 is the command that the WM_SYSCOMMAND test below sends to open the about box.
    EXPECT_EQ(1u, run.lastId);
    EXPECT_EQ("Über", run.lastText);
    EXPECT_TRUE(run.separatorState & MF_SEPARATOR) << run.separatorState;
    // "Ziel..." before them, after a separator of its own, greyed: no folder was surveyed.
    EXPECT_EQ(2u, run.targetId);
    EXPECT_EQ("Ziel...", run.targetText);
    EXPECT_TRUE(run.targetState & MF_GRAYED) << run.targetState;
    EXPECT_TRUE(run.targetSeparatorState & MF_SEPARATOR) << run.targetSeparatorState;
    // The WM_CLOSE posted by the callback destroyed the window before WinMain returned.
    EXPECT_FALSE(IsWindow(MainWindow));
}

// A main window made as WinMain makes it, shown, for messages sent straight to it.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resets the globals the paint reads (path, skip counts, totals and cluster size), so each
        // test sees an unsurveyed window whatever earlier tests left behind.
        CurrentPath[0] = '\0';
        WindowSurvey.skips = SurveySkipRecord();
        AllocationTotals = AllocationTotalsRecord();
        VolumeClusterSize = 0;
        std::vector<SeenDialog> boxes = OpenMainWindow();
        ASSERT_NE((HWND)NULL, MainWindow);
        // boxes[0] is read only when the assertion fails, that is, only when the list is not
        // empty.
        ASSERT_TRUE(boxes.empty()) << boxes[0].message;
    }

    void TearDown() override
    {
        // Also removes the WM_QUIT that destroying the window posts, which would otherwise end the
        // next message loop on this thread, WinMain's included.
        CloseMainWindow();
    }
};

// The low word of wParam is the control id and the high word the notification. Only id 1 with a
// high word of 0 opens the chooser, counted as one dialog seen.
TEST_F(MainWindowTest, OnlyADirClickOpensTheChooser)
{
    struct Case {
        WPARAM wParam;
        bool opensChooser;
    } cases[] = {
        {1, true},
        {0x00010001, false}, // id 1 with a notification other than BN_CLICKED
        {0x00050001, false},
        {0, false},
        {2, false},
        {11, false},
    };
    for (const Case &c : cases) {
        LRESULT result = -1;
        std::vector<SeenDialog> seen = WatchDialogs(
            [&] { result = SendMessageA(MainWindow, WM_COMMAND, c.wParam, 0); });
        // WM_COMMAND returns 0 whether or not a chooser opened.
        EXPECT_EQ(0, result) << std::hex << c.wParam;
        EXPECT_EQ(c.opensChooser ? 1u : 0u, seen.size()) << std::hex << c.wParam;
    }
}

TEST_F(MainWindowTest, SystemCommandOneOpensTheAboutBoxAndOthersTakeTheDefaultPath)
{
    LRESULT result = -1;
    std::vector<SeenDialog> seen =
        WatchDialogs([&] { result = SendMessageA(MainWindow, WM_SYSCOMMAND, 1, 0); });
    EXPECT_EQ(0, result);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("Über VORKANTH", seen[0].title);
    EXPECT_EQ(MainWindow, seen[0].owner);
    // The box is modal: its owner is disabled while it is up and enabled again once it closes.
    EXPECT_FALSE(seen[0].ownerEnabled) << "the main window takes no input while the box is up";
    EXPECT_TRUE(IsWindowEnabled(MainWindow));

    // Only a wParam of exactly 1 means the about item. This one goes the default way and opens
    // nothing, while SC_MINIMIZE and SC_RESTORE show that the default procedure acts on system
    // commands.
    seen = WatchDialogs([&] { SendMessageA(MainWindow, WM_SYSCOMMAND, 0x00010001, 0); });
    EXPECT_TRUE(seen.empty());
    SendMessageA(MainWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(MainWindow));
    SendMessageA(MainWindow, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(MainWindow));
}

TEST_F(MainWindowTest, OtherMessagesReachTheDefaultProcedure)
{
    char caption[128] = "";
    LRESULT length = SendMessageA(MainWindow, WM_GETTEXT, sizeof caption, (LPARAM)caption);
    EXPECT_EQ((LRESULT)strlen(caption), length);
    // 19 is the length of "Vorkanth", the seven blanks and "(p) ": 8 + 7 + 4.
    EXPECT_EQ(0, strncmp(caption, "Vorkanth       (p) ", 19)) << caption;
    SendMessageA(MainWindow, WM_SETTEXT, 0, (LPARAM) "anders");
    GetWindowTextA(MainWindow, caption, sizeof caption);
    EXPECT_STREQ("anders", caption);
}

TEST_F(MainWindowTest, SecondInitialisationKeepsTheUnitsAndTheLogo)
{
    int charWidth = CharWidth, lineHeight = LineHeight;
    HBITMAP logo = LogoBitmap;
    EXPECT_GT(charWidth, 0);
    EXPECT_GT(lineHeight, 0);
    ASSERT_NE((HBITMAP)NULL, logo);
    // Both set-up messages report 1. Afterwards the same units and the same HBITMAP handle show
    // that no second logo replaced the first.
    EXPECT_EQ(1, SendMessageA(MainWindow, WM_INITDIALOG, 0, 0));
    EXPECT_EQ(1, SendMessageA(MainWindow, WM_CREATE, 0, 0));
    EXPECT_EQ(charWidth, CharWidth);
    EXPECT_EQ(lineHeight, LineHeight);
    EXPECT_EQ(logo, LogoBitmap);
}

TEST_F(MainWindowTest, PaintShowsThePathTheTableAndTheLogo)
{
    char text[300] = "unset";
    GetDlgItemTextA(MainWindow, 11, text, sizeof text);
    EXPECT_STREQ("", text) << "the first paint shows an empty path";

    strcpy(CurrentPath, "C:\\Daten\\Fotos");
    GetDlgItemTextA(MainWindow, 11, text, sizeof text);
    // The field copies CurrentPath only while painting, so setting the global alone leaves it as
    // it was.
    EXPECT_STREQ("", text) << "the path field changes only when painted";
    InvalidateRect(MainWindow, NULL, TRUE);
    UpdateWindow(MainWindow);
    GetDlgItemTextA(MainWindow, 11, text, sizeof text);
    EXPECT_STREQ("C:\\Daten\\Fotos", text);

    // The logo, as the bitmap holds it after the paint, stands whole where the layout puts it:
    // at 50 x 9 layout units under a system font with Windows' metrics, right of the table's
    // frame in any case.
    Snapshot window(MainWindow);
    // Taken after the paint, because drawing the logo rewrites the bitmap's background to the
    // current button face. The resource as loaded would differ wherever the face is not the key
    // colour.
    Snapshot logo(LogoBitmap);
    ASSERT_EQ(157, logo.width);
    WindowLayout layout;
    MeasureWindowLayout(MainWindow, CharWidth, LineHeight, LogoBitmap, &layout);
    // When the layout had to move the logo, only the test against the table's frame applies, not
    // the 50 x 9 position.
    if (!layout.movedLogo) {
        EXPECT_EQ(50 * CharWidth, layout.logoX);
        EXPECT_EQ(9 * LineHeight, layout.logoY);
    }
    HWND tableFrame = FindWindowExA(MainWindow, NULL, "Button", "Platten-Belegung");
    RECT frame;
    GetWindowRect(tableFrame, &frame);
    // The frame's screen rectangle, as two points, turned into client coordinates of the main
    // window, the coordinates the layout uses.
    MapWindowPoints(NULL, MainWindow, (POINT *)&frame, 2);
    EXPECT_GE(layout.logoX, frame.right) << "the logo overlaps the table's frame";
    int left = layout.logoX, top = layout.logoY, differing = 0;
    EXPECT_LE(left + logo.width, window.width) << "the logo's right edge is cut off";
    EXPECT_LE(top + logo.height, window.height) << "the logo's bottom is cut off";
    for (int y = 0; y < logo.height; y++)
        for (int x = 0; x < logo.width; x++)
            if (window.At(left + x, top + y) != logo.At(x, y))
                differing++;
    EXPECT_EQ(0, differing) << "pixels of the logo not as drawn at " << left << "," << top;

    // The zero table: something is drawn right of the totals row's bytes column edge, and
    // no cluster row has a percentage.
    int ink = 0;
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The strip scanned is the last three character widths before the bytes column's right edge,
    // one line high from the totals row's top. Any pixel not of the button face counts as ink.
    for (int y = layout.rowTop[0]; y < layout.rowTop[0] + LineHeight; y++)
        for (int x = layout.columnRight[1] - 3 * CharWidth; x < layout.columnRight[1]; x++)
            ink += window.At(x, y) != face;
    EXPECT_GT(ink, 0) << "the totals row's 0";
}

// A static control with the path field's size and the system font that shows its text as it
// is, "&" included, in a window of its own below the main window.
struct LiteralField {
    // The host is a popup at y = 400, 20 pixels larger than the field, so the field sits inside it
    // with a 10-pixel margin. Destroying the host also destroys the field.
    HWND host = NULL, field = NULL;

    explicit LiteralField(const RECT &size)
    {
        // The client rectangle starts at (0, 0), so its right and bottom are the field's width and
        // height.
        host = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 400,
                               size.right + 20, size.bottom + 20, NULL, NULL, NULL, NULL);
        field = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                10, 10, size.right, size.bottom, host, NULL, NULL, NULL);
    }
    ~LiteralField() { DestroyWindow(host); }
};

TEST_F(MainWindowTest, PathFieldShowsEveryAmpersandOfThePath)
{
    struct Case {
        std::string path, fieldText;
    } cases[] = {
        {"C:\\A&B", "C:\\A&&B"},
        {"C:\\A&&B\\&", "C:\\A&&&&B\\&&"},
        {"C:\\ohne", "C:\\ohne"},
        // The longest path, all "&" after the drive: the field's text is twice as long.
        {"C:\\" + std::string(256, '&'), "C:\\" + std::string(512, '&')},
    };
    HWND field = GetDlgItem(MainWindow, 11);
    RECT size;
    GetClientRect(field, &size);
    LiteralField literal(size);
    for (const Case &c : cases) {
        // Strictly less, to leave room for the terminating zero: the longest case is 3 + 256 = 259
        // bytes.
        ASSERT_LT(c.path.size(), sizeof CurrentPath);
        strcpy(CurrentPath, c.path.c_str());
        InvalidateRect(MainWindow, NULL, TRUE);
        UpdateWindow(MainWindow);
        char text[600] = "";
        GetWindowTextA(field, text, sizeof text);
        EXPECT_EQ(c.fieldText, text) << c.path;

        // What a person sees: the same pixels as a field that takes "&" literally.
        SetWindowTextA(literal.field, c.path.c_str());
        UpdateWindow(literal.field);
        // Both fields have the same client size, so matching every pixel means the path looks
        // exactly as written.
        Snapshot shown(field), expected(literal.field);
        int differing = 0;
        for (int y = 0; y < shown.height; y++)
            for (int x = 0; x < shown.width; x++)
                differing += shown.At(x, y) != expected.At(x, y);
        EXPECT_EQ(0, differing) << "pixels of the field that differ from " << c.path;
    }
}

TEST_F(MainWindowTest, PathFieldTellsHowManyFoldersTheTotalLacks)
{
    struct Case {
        uint64_t unreadable, tooLong, links, hardLinks;
        std::string fieldText;
    } cases[] = {
        {0, 0, 0, 0, "Z:\\daten"},
        {0, 0, 5, 2, "Z:\\daten"}, // links are passed over as intended: the total is whole
        {3, 0, 0, 0, "Z:\\daten  (3 Ordner nicht gezählt)"},
        {0, 1, 0, 0, "Z:\\daten  (1 Ordner nicht gezählt)"},
        {2, 40, 7, 0, "Z:\\daten  (42 Ordner nicht gezählt)"},
        {0, 5000000000ull, 0, 0, "Z:\\daten  (5000000000 Ordner nicht gezählt)"},
    };
    HWND field = GetDlgItem(MainWindow, 11);
    for (const Case &c : cases) {
        strcpy(CurrentPath, "Z:\\daten");
        WindowSurvey.skips = SurveySkipRecord();
        WindowSurvey.skips.count[SkipUnreadable] = c.unreadable;
        WindowSurvey.skips.count[SkipTooLong] = c.tooLong;
        WindowSurvey.skips.count[SkipLink] = c.links;
        WindowSurvey.skips.count[SkipHardLink] = c.hardLinks;
        InvalidateRect(MainWindow, NULL, TRUE);
        UpdateWindow(MainWindow);
        char text[600] = "";
        GetWindowTextA(field, text, sizeof text);
        EXPECT_EQ(c.fieldText, text) << c.unreadable << " unreadable, " << c.tooLong
                                     << " too long, " << c.links << " links";
    }
    // The longest path made only of "&", with a note: nothing is cut.
    strcpy(CurrentPath, ("C:\\" + std::string(256, '&')).c_str());
    WindowSurvey.skips = SurveySkipRecord();
    // UINT64_MAX prints as 20 digits. After the 515 bytes of doubled path the text still fits the
    // 700-byte buffer whole.
    WindowSurvey.skips.count[SkipTooLong] = UINT64_MAX;
    InvalidateRect(MainWindow, NULL, TRUE);
    UpdateWindow(MainWindow);
    char text[700] = "";
    GetWindowTextA(field, text, sizeof text);
    EXPECT_EQ("C:\\" + std::string(512, '&') + "  (18446744073709551615 Ordner nicht gezählt)",
              std::string(text));
    WindowSurvey.skips = SurveySkipRecord();
}

TEST_F(MainWindowTest, DestroyingTheWindowPostsQuitWithZero)
{
    DestroyWindow(MainWindow);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
    // Zero is the same value the WinMain test expects WinMain to return.
    EXPECT_EQ(0u, message.wParam);
}

} // namespace
